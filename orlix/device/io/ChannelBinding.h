// What a channel entry says about the device input it names: the keys every
// channel factory reads, in the order they are read.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

struct SChannelBinding
{
    std::string deviceName;
    std::string channelName;
    unsigned short channel = 0;
};

// Reads "Device", the channel name ("ChannelName" or the Name attribute) and
// "ChannelNo" (a whole number from 0 to 65535); missing keys, and texts that
// are no such number, raise the property tree's errors.
SChannelBinding readChannelBinding(const boost::property_tree::ptree& properties);

} // namespace Orx
