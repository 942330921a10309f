/*
 * Adds null and missing-name checks around the base registry's putVal and getVal, turning both
 * cases into exceptions.
 */
#include "orlix/core/IoChannelRegistry.h"

#include "orlix/common/Exceptions.h"

namespace Orx {

CIoChannelRegistry::CIoChannelRegistry() = default;

CIoChannelRegistry::~CIoChannelRegistry() = default;

bool CIoChannelRegistry::put(std::shared_ptr<IIoChannelInterface> channel)
{
    // Must come first, because the name is read through this pointer.
    CNullPointerException::throwIfNull(channel.get(),
                                       "Registration of a null I/O channel not possible");
    // The name is read before the registry is locked.
    const std::string name = channel->getName();
    // The key is a separate copy, so it stays valid while the channel pointer is moved away.
    return putVal(name, std::move(channel));
}

std::shared_ptr<IIoChannelInterface> CIoChannelRegistry::get(const std::string& name) const
{
    std::shared_ptr<IIoChannelInterface> channel = getVal(name);
    if (!channel)
        throw CConfigurationException("I/O channel " + name + " does not exist in registry");
    return channel;
}

} // namespace Orx
