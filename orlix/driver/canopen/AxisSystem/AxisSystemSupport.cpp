/*
 * Holds the checks and lookups that axis systems have in common: validating speed factors and
 * targets, picking an axis from the list, finding its CANopen node and reading the last device
 * error. The functions keep no state and work on the axes passed in. Refusals are logged before
 * they are thrown, either as a device access error with a code or as a standard range error for a
 * bad axis index.
 */
#include "orlix/driver/canopen/AxisSystem/AxisSystemSupport_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/Point.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/driver/canopen/Bus/CANopenDeviceInterface.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Orx {
namespace AxisSystemSupport {

namespace {

constexpr int kInvalidArgument = 22;
constexpr int kWrongDeviceState = 517;
// Leaves room for rounding slightly above 1; velocityOf cuts the excess off again.
constexpr double kMaximumSpeedFactor = 1.001;

} // namespace

void throwDeviceAccess(int code)
{
    const CDeviceAccessException error(code);
    LOG4CPLUS_ERROR(exceptionLogger(), "Exception CDeviceAccessException thrown: " << error.what());
    throw error;
}

void checkSpeedFactor(double factor)
{
    // Written so that not-a-number fails the test.
    if (!(factor > 0.0 && factor <= kMaximumSpeedFactor))
        throwDeviceAccess(kInvalidArgument);
}

void checkTarget(const CPoint& target)
{
    // One infinite or not-a-number coordinate is enough to refuse the target. Whether the point
    // can be reached is not tested here.
    if (!std::isfinite(target.x()) || !std::isfinite(target.y()))
        throwDeviceAccess(kInvalidArgument);
}

double velocityOf(IAxisInterface* axis, double factor)
{
    const double maximum = axis->maxVelocity();
    // With a maximum of 200, a factor of 0.5 gives 100, while 1.001 gives 200.2 and is cut to 200.
    return std::min(maximum * factor, maximum);
}

IDeviceInterface* deviceOf(const std::vector<IAxisInterface*>& axes, std::size_t index,
                           const std::string& systemName)
{
    // Tested before the element is touched, so index 0 of an empty list ends in error 517 instead
    // of an invalid access.
    if (index >= axes.size()) {
        const CDeviceAccessException error(kWrongDeviceState,
                                           "Axis system " + systemName + " has no axes configured");
        LOG4CPLUS_ERROR(exceptionLogger(), "Exception CDeviceAccessException thrown: " << error.what());
        throw error;
    }
    return axes[index]->device();
}

IAxisInterface* axisAt(const std::vector<IAxisInterface*>& axes, int index,
                       const std::string& systemName)
{
    // The sign is tested first, because a negative index turns into a huge number when made
    // unsigned.
    if (index < 0 || static_cast<std::size_t>(index) >= axes.size())
        throwLogged<std::out_of_range>("std::out_of_range",
                                       "Axis index " + std::to_string(index) + " out of range of axis system " +
                                           systemName + " with " + std::to_string(axes.size()) + " axes");
    return axes[static_cast<std::size_t>(index)];
}

Zub::CRemoteDevice* canopenNodeOf(IAxisInterface* axis)
{
    auto* canopen = dynamic_cast<ICANopenDeviceInterface*>(axis->device());
    // Null means that the axis has no CANopen node, for example because its device is of another
    // kind. readLastDevErr accepts that null and asks the axes instead.
    if (!canopen)
        return nullptr;
    Zub::CLogicalDevice* logical = canopen->getCANopenDevice();
    return logical ? logical->CANopenNode() : nullptr;
}

std::uint32_t readLastDevErr(Zub::CRemoteDevice* node, const std::vector<IAxisInterface*>& axes)
{
    // With a node, its answer is final, even when it is 0, and the axes are not asked. A negative
    // result is a failed read and is thrown with that result as its code.
    if (node) {
        unsigned short code = 0;
        const int result = node->getLastDevError(code);
        if (result < 0)
            throwDeviceAccess(result);
        return code;
    }
    // The first axis with an error wins, in list order. Only the low 16 bits are returned, as with
    // a node: 0x00018611 becomes 0x8611.
    for (IAxisInterface* axis : axes) {
        const std::uint32_t error = axis->device()->readLastDevErr();
        if (error != 0)
            return error & 0xFFFFu;
    }
    return 0;
}

// Only writes the log entry; stopping the axes and telling the caller are left to the system.
void logAbandonedHoming(const IDeviceInterface* system, const std::string& reason)
{
    LOG4CPLUS_ERROR(system->deviceLogger(), "Homing of " << system->getName() << " abandoned: " << reason);
}

} // namespace AxisSystemSupport
} // namespace Orx
