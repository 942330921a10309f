/*
 * Turns the property tree of a channel entry into the binding from which the channel factories
 * look up their device and construct the channel; a read that throws leaves the caller without a
 * binding.
 */
#include "orlix/device/io/ChannelBinding.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IIoChannelFactory.h"

namespace Orx {

SChannelBinding readChannelBinding(const boost::property_tree::ptree& properties)
{
    SChannelBinding binding;
    binding.deviceName = properties.get<std::string>("Device");
    binding.channelName = IIoChannelFactory::channelNameFromProperties(properties);
    // -1 would otherwise wrap to channel 65535.
    binding.channel = static_cast<unsigned short>(ConfigurationKey::readInteger(properties, "ChannelNo", 0, 65535));
    return binding;
}

} // namespace Orx
