// The typed device of a channel, or a clear error when the channel is bound
// to no device of that kind (its device went first).
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IRemoteIoChannel.h"

#include <string>

namespace Orx {

template <class Device>
Device* channelDevice(const IRemoteIoChannel& channel, const IIoChannelInterface& named)
{
    Device* device = dynamic_cast<Device*>(channel.IoInterface());
    if (!device)
        throwLogged<CNullPointerException>("CNullPointerException",
                                           "Channel " + named.getName() + " is bound to no device");
    return device;
}

} // namespace Orx
