// What the axis systems of this library share: the checks of an XY move, the
// velocity of a speed factor, the member axes' devices, and the last device
// error through the CANopen node of the first axis or the axes themselves.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "zub/AlarmTimer.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Zub {
class CRemoteDevice;
}

namespace Orx {

class CPoint;
class IAxisInterface;

namespace AxisSystemSupport {

// Logs "Exception CDeviceAccessException thrown: ..." on "ExceptionLogger"
// and throws CDeviceAccessException with the code.
[[noreturn]] void throwDeviceAccess(int code);

// A speed factor must satisfy 0 < f <= 1.001 (not-a-number fails too) and
// a target must be finite: code 22 otherwise.
void checkSpeedFactor(double factor);
void checkTarget(const CPoint& target);

// The velocity of a move at factor times the axis's maximum, capped there.
double velocityOf(IAxisInterface* axis, double factor);

// The device of axes[index]; a system without that axis (not configured yet)
// gets a CDeviceAccessException naming the system instead of a null call.
IDeviceInterface* deviceOf(const std::vector<IAxisInterface*>& axes, std::size_t index,
                           const std::string& systemName);

// The axis at index; std::out_of_range (logged) outside the list.
IAxisInterface* axisAt(const std::vector<IAxisInterface*>& axes, int index,
                       const std::string& systemName);

// The CANopen node of the axis's device when that is a CANopen driver.
Zub::CRemoteDevice* canopenNodeOf(IAxisInterface* axis);

// With a node: its last emergency code (a negative stack result throws);
// without: the first non-zero error of the axes' devices, else 0.
std::uint32_t readLastDevErr(Zub::CRemoteDevice* node, const std::vector<IAxisInterface*>& axes);

// Logs on the system's device logger that its homing ended with reason.
void logAbandonedHoming(const IDeviceInterface* system, const std::string& reason);

// One alarm of a homing sequence: tick() under the system's lock, unless the
// alarm waited for the lock while a client stopped or restarted the sequence
// (it then belongs to a run that is over and does nothing). A failure of an
// axis call must not leave the timer thread: abandon() ends the sequence
// under the lock, the reason goes to the device logger, the timer stops.
// The guard converts the system to its access interlock, a base of
// IDeviceInterface; that conversion depends on no template parameter, so the
// class must be complete here already.
template <class Tick, class Abandon>
bool runHomingAlarm(IDeviceInterface* system, Zub::CAlarmTimer* timer, Tick tick, Abandon abandon)
{
    std::string reason;
    try {
        CDeviceAcessGuard guard(system);
        if (!timer->isAlarmCurrent())
            return Zub::CAlarmTimer::STOP_TIMER;
        return tick();
    } catch (const std::exception& e) {
        reason = e.what();
    } catch (...) {
        reason = "Unknown exception";
    }
    try {
        CDeviceAcessGuard guard(system);
        abandon();
    } catch (...) {
        // The lock itself failed: nothing ran, the state stays as it is.
    }
    logAbandonedHoming(system, reason);
    return Zub::CAlarmTimer::STOP_TIMER;
}

} // namespace AxisSystemSupport
} // namespace Orx
