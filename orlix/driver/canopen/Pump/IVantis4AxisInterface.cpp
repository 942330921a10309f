/*
 * Sets the force limit of a pump axis through an analog output and restricts moves while force
 * monitoring is off. The output carries either the set limit or, with monitoring off, an elevated
 * one, capped at the device maximum. _setProperties supplies that maximum and _connectToDevice
 * binds the channels by name. Before that, changes to the limit or the monitoring switch are only
 * stored, while methods that must have a channel throw. With monitoring off, the check methods
 * throw for any move that is not in the negative direction.
 */
#include "orlix/driver/canopen/Pump/IVantis4AxisInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Orx {

namespace {
const double kMinForceLimit_kN = 0.11;
// Stands for both the device maximum and the limit until they are set. The elevated limit is then
// also 0.48, since 0.48 + 0.1 is capped at the maximum.
const double kDefaultForce_kN = 0.48;
const unsigned int kClearPauseMs = 50;
} // namespace

// Client threads read and write these while a connect binds the channels, so
// every field is atomic; the switch is also read and written under the
// device lock, which orders it against the output writes.
class IVantis4AxisInterfacePrivate
{
public:
    // Starts on, so the move checks let everything pass until monitoring is switched off.
    std::atomic<bool> monitoringEnabled{true};
    // Null until the channels are bound. writeForceOutput skips a null output, while boundChannel
    // throws.
    std::atomic<CAnalogOutChannel*> forceLimitOutput{nullptr};
    std::atomic<CAnalogInChannel*> forceSensor{nullptr};
    std::atomic<CDigitalInChannel*> safetyStopInput{nullptr};
    // Required by the configuration; nothing reads it.
    std::atomic<CDigitalInChannel*> emergencyStopInput{nullptr};
    std::atomic<CDigitalOutChannel*> ledOutput{nullptr};
    std::atomic<double> maxDeviceForce{kDefaultForce_kN};
    std::atomic<double> forceLimit{kDefaultForce_kN};
    std::atomic<unsigned int> clearPauseMs{kClearPauseMs};
};

const double IVantis4AxisInterface::ElevatedForceOffset_kN = 0.1;

IVantis4AxisInterface::IVantis4AxisInterface() : d(new IVantis4AxisInterfacePrivate) {}

IVantis4AxisInterface::~IVantis4AxisInterface() = default;

namespace {

// Tests and returns the same loaded pointer, so a connect in another thread cannot change it
// between the two.
template <typename Channel>
Channel* boundChannel(const std::atomic<Channel*>& channel, const IVantis4AxisInterface* owner)
{
    Channel* bound = channel.load();
    if (bound == nullptr)
    {
        const std::string text = "Force monitoring channels of " + owner->device()->getName()
                                 + " are bound when the device connects; connect it first";
        logThrow("Orx::CDeviceAccessException", text);
        throw CDeviceAccessException(ZUB_ERR_WRONG_DEVICE_STATE, text);
    }
    return bound;
}

} // namespace

// For the setters that must also work before connect; methods that need the output use
// boundChannel instead.
void IVantis4AxisInterface::writeForceOutput(double value) const
{
    // Before connect the value is only kept; connect writes it.
    if (CAnalogOutChannel* output = d->forceLimitOutput.load())
        output->writeOutput(value);
}

// Switching off raises the limit rather than removing it. The flag changes only after the output
// has been written, so a write that throws leaves the switch as it was.
void IVantis4AxisInterface::enableForceMonitoring(bool on)
{
    CDeviceAcessGuard guard(device());
    writeForceOutput(on ? forceLimit() : elevatedForceLimit());
    d->monitoringEnabled = on;
}

bool IVantis4AxisInterface::hasAbsolutEncoderError() const
{
    return false;
}

// The device lock makes this wait for a switch in progress in another thread, so the answer
// matches the output.
bool IVantis4AxisInterface::isForceMonitoringEnabled() const
{
    CDeviceAcessGuard guard(device());
    return d->monitoringEnabled;
}

bool IVantis4AxisInterface::isForceSafetyStopActive() const
{
    return boundChannel(d->safetyStopInput, this)->isOn();
}

// Lifts the limit for a short time, 50 ms unless setClearPause changed it, and blocks the caller
// meanwhile. If the limit already equals the device maximum, the elevated value is the same and
// the output does not rise.
void IVantis4AxisInterface::clearForceSafetyStop()
{
    CAnalogOutChannel* output = boundChannel(d->forceLimitOutput, this);
    output->writeOutput(elevatedForceLimit());
    Zub::CThread::sleep(d->clearPauseMs);
    // The limit is read again after the pause, so one set in the meantime is the one written.
    output->writeOutput(forceLimit());
}

// Changes only the output; the monitoring switch, and with it the move checks, stays as it is.
void IVantis4AxisInterface::activateElevatedForceLimit(bool elevated)
{
    boundChannel(d->forceLimitOutput, this)->writeOutput(elevated ? elevatedForceLimit() : forceLimit());
}

double IVantis4AxisInterface::elevatedForceLimit() const
{
    return std::min(forceLimit() + ElevatedForceOffset_kN, maxDeviceForce());
}

// Out-of-range limits are clamped, not refused: with a maximum of 0.48 kN, 0.05 becomes 0.11 and
// 0.6 becomes 0.48. NaN has to be refused first, because its comparisons are false and it would
// pass through both clamps.
void IVantis4AxisInterface::writeForceLimit(double limit)
{
    if (std::isnan(limit))
        throwLoggedRange<COutOfRangeException>("Orx::COutOfRangeException", kMinForceLimit_kN, limit,
                                               maxDeviceForce(), "Force limit of " + device()->getName());
    // The minimum first, so a maximum below it wins.
    limit = std::max(limit, kMinForceLimit_kN);
    limit = std::min(limit, maxDeviceForce());
    // Stored before the output is written, because elevatedForceLimit below computes from this
    // value.
    d->forceLimit = limit;
    bool enabled;
    {
        CDeviceAcessGuard guard(device());
        enabled = d->monitoringEnabled;
    }
    writeForceOutput(enabled ? limit : elevatedForceLimit());
}

double IVantis4AxisInterface::forceLimit() const
{
    return d->forceLimit;
}

// What the output channel reports, which can be the elevated value; forceLimit returns the set
// limit.
double IVantis4AxisInterface::getForceLimitActualValue() const
{
    return boundChannel(d->forceLimitOutput, this)->getOutputValue();
}

double IVantis4AxisInterface::minForceLimit() const
{
    return kMinForceLimit_kN;
}

double IVantis4AxisInterface::maxDeviceForce() const
{
    return d->maxDeviceForce;
}

double IVantis4AxisInterface::readForceSensor() const
{
    return boundChannel(d->forceSensor, this)->readInput();
}

SiUnits::CUnit IVantis4AxisInterface::forceUnit()
{
    return SiUnits::CUnit(3, 33, 1);
}

// A cast to a sibling base class, so the concrete class must also derive from IDeviceInterface.
IDeviceInterface* IVantis4AxisInterface::device() const
{
    auto* result = dynamic_cast<IDeviceInterface*>(const_cast<IVantis4AxisInterface*>(this));
    if (result == nullptr)
        throwLogged<std::runtime_error>("std::runtime_error",
                                        "Cannot cast IVantis4AxisInterface interface  to a valid IDeviceInterface");
    return result;
}

IAxisInterface* IVantis4AxisInterface::axisInterface() const
{
    auto* result = dynamic_cast<IAxisInterface*>(const_cast<IVantis4AxisInterface*>(this));
    if (result == nullptr)
        throwLogged<std::runtime_error>("std::runtime_error",
                                        "Cannot cast IVantis4AxisInterface interface  to a valid IAxisInterface");
    return result;
}

// The new maximum acts at once on the elevated limit, and on the force limit itself at the next
// writeForceLimit.
void IVantis4AxisInterface::_setProperties(const boost::property_tree::ptree& properties)
{
    d->maxDeviceForce = properties.get<double>("ForceLimitOutput.<xmlattr>.Max_kN");
}

// The LED is switched on last, so it stays untouched when binding the channels throws.
void IVantis4AxisInterface::_connectToDevice()
{
    assignIoChannels();
    d->ledOutput.load()->writeOn(true);
}

void IVantis4AxisInterface::assignIoChannels()
{
    const boost::property_tree::ptree& properties = device()->properties();
    // All five names are read before any is bound, so a missing key binds
    // nothing.
    const auto limitName = properties.get<std::string>("ForceLimitOutput.<xmlattr>.Channel");
    const auto sensorName = properties.get<std::string>("ForceSensor.<xmlattr>.Channel");
    const auto safetyName = properties.get<std::string>("SafetyStopInput.<xmlattr>.Channel");
    const auto emergencyName = properties.get<std::string>("EmergencyStopInput.<xmlattr>.Channel");
    const auto ledName = properties.get<std::string>("LedOutput.<xmlattr>.Channel");
    // All lookups finish before the first pointer is stored, so one that throws leaves the earlier
    // bindings unchanged.
    CAnalogOutChannel* limit = CAnalogOutChannel::NameServer.lookup(limitName);
    CAnalogInChannel* sensor = CAnalogInChannel::NameServer.lookup(sensorName);
    CDigitalInChannel* safety = CDigitalInChannel::NameServer.lookup(safetyName);
    CDigitalInChannel* emergency = CDigitalInChannel::NameServer.lookup(emergencyName);
    CDigitalOutChannel* led = CDigitalOutChannel::NameServer.lookup(ledName);
    d->forceSensor = sensor;
    d->safetyStopInput = safety;
    d->emergencyStopInput = emergency;
    d->ledOutput = led;
    // Stored last, so on a first connect a thread that sees the output bound also finds the other
    // four stored.
    d->forceLimitOutput = limit;
}

// Leaves by throwing; the check methods rely on that to stop the move.
void IVantis4AxisInterface::refuseMove() const
{
    throwLogged<std::runtime_error>("std::runtime_error",
                                    "Force monitoring disabled for " + axisInterface()->device()->getName()
                                        + " - moving axis in positive direction is therefore now allowed.");
}

// Only a target strictly below the actual position passes. At position 12, a target of 10 is
// allowed, while 12 and 15 are refused. The negated comparison also refuses NaN.
void IVantis4AxisInterface::checkMoveToPos(double position, double /*velocity*/)
{
    if (d->monitoringEnabled)
        return;
    if (!(axisInterface()->actualPosition() > position))
        refuseMove();
}

// The sign of the distance gives the direction, so no position is read; zero and NaN are refused.
void IVantis4AxisInterface::checkMoveDistance(double distance, double /*velocity*/)
{
    if (d->monitoringEnabled)
        return;
    if (!(distance < 0.0))
        refuseMove();
}

// Here the velocity itself carries the direction, so zero and NaN are refused as well.
void IVantis4AxisInterface::checkMoveWithVelocity(double velocity)
{
    if (d->monitoringEnabled)
        return;
    if (!(velocity < 0.0))
        refuseMove();
}

// Takes effect at the next clearForceSafetyStop; a pause already running keeps its length.
void IVantis4AxisInterface::setClearPause(unsigned int milliseconds)
{
    d->clearPauseMs = milliseconds;
}

} // namespace Orx
