// What a remote device knows of the table it is registered in (the master's
// node table): enough to leave it when the device goes first, without the
// device folder knowing the master.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CRemoteDevice;

class PARLO_EXPORT IRemoteDeviceRegistry
{
public:
    // Called by the device's destructor, while the device is whole: the
    // registry forgets it and takes it off its bus.
    virtual void remoteDeviceDestroyed(CRemoteDevice& device) = 0;

protected:
    // Not deleted through this interface.
    ~IRemoteDeviceRegistry() = default;
};

} // namespace Zub
