// Channel events that drivers pass on from the stack's event thread. A
// listener's failure, or an event for a channel the device does not have,
// must not end that thread: it is logged and the event dropped. Internal to
// the library.
#pragma once

#include <functional>
#include <string>

namespace Orx {
namespace ChannelEventDelivery {

// Runs the delivery; any exception is logged at ERROR on the diagnostics
// logger with the device name and the event.
void deliver(const std::string& deviceName, int event, const std::function<void()>& delivery);

} // namespace ChannelEventDelivery
} // namespace Orx
