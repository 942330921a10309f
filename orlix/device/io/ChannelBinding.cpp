#include "orlix/device/io/ChannelBinding.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/IIoChannelFactory.h"

namespace Orx {

SChannelBinding readChannelBinding(const boost::property_tree::ptree& properties)
{
    SChannelBinding binding;
    binding.deviceName = properties.get<std::string>("Device");
    binding.channelName = IIoChannelFactory::channelNameFromProperties(properties);
    binding.channel = properties.get<unsigned short>("ChannelNo");
    return binding;
}

} // namespace Orx
