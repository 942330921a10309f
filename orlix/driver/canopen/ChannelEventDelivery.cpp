/*
 * Runs a delivery callback inside a catch-all, so a callback that throws ends in one error record
 * and control returns normally to the caller.
 */
#include "orlix/driver/canopen/ChannelEventDelivery_p.h"

#include "parlo/common/StackDiag.h"

#include <exception>

namespace Orx {
namespace ChannelEventDelivery {

void deliver(const std::string& deviceName, int event, const std::function<void()>& delivery)
{
    try {
        delivery();
    } catch (const std::exception& e) {
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "%s: device event %x not delivered: %s", deviceName.c_str(),
                  static_cast<unsigned int>(event), e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no text to print.
        PARLO_LOG(Zub::StackDiag::LEVEL_ERROR, "%s: device event %x not delivered: Unknown exception",
                  deviceName.c_str(), static_cast<unsigned int>(event));
    }
}

} // namespace ChannelEventDelivery
} // namespace Orx
