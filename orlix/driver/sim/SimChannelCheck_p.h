// Channel-number checks and configured channel values of the simulated I/O
// tables. Internal to orlix_sim.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstddef>
#include <string>

namespace Orx {
namespace SimDetail {

// Returns when channel < count; otherwise logs the ERROR line and throws
// std::out_of_range "Channel number <channel> out of range (max. channel
// <count - 1>).", the text of the channel-event emission.
void checkChannel(unsigned int channel, std::size_t count);

// As above with a caller's own text, e.g. "Digital input channel 40 out of
// range (32)".
[[noreturn]] void throwOutOfRange(const std::string& message);

// The configured value of an analog input, "AnalogInValues.Channel<channel>":
// a number with nothing but white space around it, read independently of the
// process locale; 0.0 when absent or unreadable.
double configuredAnalogInput(const boost::property_tree::ptree& tree, unsigned int channel);

} // namespace SimDetail
} // namespace Orx
