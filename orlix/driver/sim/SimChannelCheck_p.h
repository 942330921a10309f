// Channel-number checks of the simulated I/O tables. Internal to orlix_sim.
#pragma once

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

// Strict reading of a configured number: white space around it allowed,
// nothing else; false (value untouched) otherwise. Independent of the
// process locale.
bool parseDouble(const std::string& text, double& value);

} // namespace SimDetail
} // namespace Orx
