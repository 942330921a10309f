/*
 * Doses from a syringe by moving its piston with an axis. Accumulated volume is 0 at the drive's
 * maximum position and negative below it, so a fill level is the same distance with the opposite
 * sign. Dosing calls check the level, then the flow, and then hand the drive command to motion(),
 * which records the move in the private object. Continuous flow is a move to one end of the volume
 * range. Emergencies and device events travel the other way, from the drive's device through the
 * pump to its listeners.
 */
#include "orlix/device/pump/SyringePumpWithDrive.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/pump/DrivenPumpMotion.h"
#include "orlix/device/pump/ISyringePumpInterface_p.h"
#include "orlix/device/pump/PumpDriveSiUnits.h"
#include "orlix/device/pump/PumpTolerance_p.h"
#include "orlix/device/pump/SyringeLevelOutOfRangeException.h"
#include "zub/EventListener.h"

#include <boost/signals2/connection.hpp>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Orx {

using SiUnits::CUnit;
using SiUnits::CValueWithUnit;

// Extends the syringe pump's private state with the unit converter and the links to the drive's
// device. It is itself the listener registered there, so it has to be removed from that device
// before it is destroyed.
class CSyringePumpWithDrivePrivate : public ISyringePumpInterfacePrivate, public Zub::IEventListener
{
public:
    // Starts with a placeholder syringe of 1 ml/mm and 10 mm stroke, so conversions have a finite
    // factor before a real syringe is set.
    explicit CSyringePumpWithDrivePrivate(CSyringePumpWithDrive* owner)
        : ISyringePumpInterfacePrivate(owner, CSyringe::fromMillilitersPerMillimeter(1.0, 10.0),
                                       new IDeviceIoInterface, -1.0),
          pumpDevice(owner)
    {
    }

    // Events of the drive's device are the pump device's events.
    void deviceEvent(int id) override { pumpDevice->emitDeviceEvent(id); }

    // Points back to the pump and does not own it.
    CSyringePumpWithDrive* pumpDevice;
    // Created in privConstructor(), so it is null until that has run; siUnits() hands out the raw
    // pointer and ownership stays here.
    std::unique_ptr<CPumpDriveSiUnits> units;
    // Re-emits the drive's emergencies; ends with the pump.
    boost::signals2::scoped_connection emergencyForward;
    // This listener is registered with the drive's device.
    bool listening = false;
};

namespace {

const CUnit kMillimetre(-3, 1, 1);
const CUnit kMillimetrePerMinute(-3, 1, 60);
const CUnit kMillilitre(-3, 68, 1);

// Drive event ids that the pump reports as its own.
constexpr int kFirstForwardedEvent = 2;
// Inclusive: the loop in privConstructor() covers ids 2 to 9.
constexpr int kLastForwardedEvent = 9;

} // namespace

CSyringePumpWithDrive::CSyringePumpWithDrive(IAxisInterface* drive, const std::string& name)
    : ISyringePumpInterface(name, new CSyringePumpWithDrivePrivate(this)), IPumpWithDrive(drive),
      IDeviceInterface(name)
{
    privConstructor();
}

// The drive outlives the pump: nothing of the pump may stay connected to it.
CSyringePumpWithDrive::~CSyringePumpWithDrive()
{
    // The connected lambda captures this pump, so the connection is cut here, before any part of
    // the pump is torn down, and not left to the scoped connection's own destructor.
    d_func()->emergencyForward.disconnect();
    // The private object registers itself only once a listener is set, so there may be nothing to
    // remove.
    if (d_func()->listening)
        drive()->device()->removeEventListener(d_func());
}

// Creates the converter, puts the drive into millimetre units and links the drive's device to the
// pump. The units the axis had before are overwritten, which also affects code that uses the axis
// directly.
void CSyringePumpWithDrive::privConstructor()
{
    CSyringePumpWithDrivePrivate* d = d_func();
    d->units = std::make_unique<CPumpDriveSiUnits>(this);
    CAxisSiUnits* driveUnits = drive()->siUnits();
    driveUnits->setPositionUnit(kMillimetre);
    driveUnits->setVelocityUnit(kMillimetrePerMinute);
    driveUnits->setAccelerationUnit(kMillimetrePerMinute);

    IDeviceInterface* driveDevice = drive()->device();
    // Everything below dereferences the device, so a drive without one ends construction with an
    // exception.
    CNullPointerException::throwIfNull(driveDevice,
                                       "The drive of pump " + getName() + " is no device");
    d->emergencyForward = driveDevice->emergencyOccurred().connect(
        [this](const Zub::CEmcyMsg& message, IDeviceInterface* device) {
            emergencyOccurred()(message, device);
        });
    // Copies the drive's support bit for each forwarded id, clearing as well as setting, so the
    // pump does not announce an event its drive cannot deliver. The bits are read once, at
    // construction.
    for (int id = kFirstForwardedEvent; id <= kLastForwardedEvent; ++id) {
        if (driveDevice->supportedEvents().test(id))
            supportedEvents().set(id);
        else
            supportedEvents().reset(id);
    }
}

CSyringePumpWithDrivePrivate* CSyringePumpWithDrive::d_func()
{
    // The cast holds because the constructor gives the base a CSyringePumpWithDrivePrivate.
    return static_cast<CSyringePumpWithDrivePrivate*>(ISyringePumpInterface::d_func());
}

const CSyringePumpWithDrivePrivate* CSyringePumpWithDrive::d_func() const
{
    return static_cast<const CSyringePumpWithDrivePrivate*>(ISyringePumpInterface::d_func());
}

// Built anew for each call from the private state, the converter and the drive, so whatever must
// outlast a call belongs in the private object.
CDrivenPumpMotion CSyringePumpWithDrive::motion()
{
    return CDrivenPumpMotion(*d_func(), *d_func()->units, *drive());
}

IDeviceInterface* CSyringePumpWithDrive::device()
{
    // The pump presents itself as the device, while locking, bus access and error reading below go
    // to the drive's device.
    return this;
}

void CSyringePumpWithDrive::setFlowProfile(double acceleration, double deceleration)
{
    const CPumpDriveSiUnits& units = *d_func()->units;
    drive()->setMotionProfile(units.flowAccelerationToDeviceUnit(acceleration),
                              units.flowDecelerationToDeviceUnit(deceleration));
}

// Positive volumes dispense and negative ones aspirate: from a level of 4, a volume of 1 leaves 3
// and a volume of -2 leads to 6. The resulting level is checked before anything moves.
void CSyringePumpWithDrive::pumpVolume(double volume, double flow)
{
    // One hold of the lock from the level check to the move, so that no
    // other caller can move the piston in between.
    CDeviceAcessGuard guard(this);
    const double level = syringeFillLevel();
    LOG4CPLUS_DEBUG(deviceLogger(), getName() << "->pumpVolume(Volume = " << volume
                                              << ", Flow = " << flow
                                              << "); Actual SyringeFillLevel = " << level);
    // The level is checked first; the flow is checked in moveVolumeDistance(), so a call with both
    // wrong reports the level.
    throwOnVolumeRangeExceeded(level - volume);
    moveVolumeDistance(volume, flow);
}

void CSyringePumpWithDrive::setSyringeFillLevel(double level, double flow)
{
    CDeviceAcessGuard guard(this);
    LOG4CPLUS_DEBUG(deviceLogger(), getName() << "->setSyringeFillLevel(SyringeFillLevel = "
                                              << level << ", Flow = " << flow << ")");
    throwOnVolumeRangeExceeded(level);
    // The level changes sign to become an accumulated volume. Subtracting from 0.0 yields 0.0 and
    // not -0.0 for an empty syringe.
    moveToVolume(0.0 - level, flow);
}

// Turns a signed flow into a move to the end of the volume range: positive empties the syringe to
// its minimum volume, negative fills it to its maximum. The flow therefore ends when the piston
// arrives there.
void CSyringePumpWithDrive::generateFlow(double flow)
{
    CDeviceAcessGuard guard(this);
    LOG4CPLUS_DEBUG(deviceLogger(), getName() << "->generateFlow(Flow = " << flow
                                              << "); Actual SyringeFillLevel = "
                                              << syringeFillLevel());
    // A move at flow 0 would never end: flow 0 means no flow.
    if (flow == 0.0) {
        stopPumping();
        return;
    }
    // The sign has done its work in choosing the end, so only the magnitude goes on as the speed
    // of the move.
    if (flow > 0.0)
        setSyringeFillLevel(minimumVolume(), std::fabs(flow));
    else
        setSyringeFillLevel(maximumVolume(), std::fabs(flow));
}

void CSyringePumpWithDrive::stopPumping()
{
    LOG4CPLUS_DEBUG(deviceLogger(), getName() << "->stopPumping()");
    CDeviceAcessGuard guard(this);
    motion().stop();
}

void CSyringePumpWithDrive::stopPumpingQuickly()
{
    CDeviceAcessGuard guard(this);
    motion().stopQuickly();
}

double CSyringePumpWithDrive::actualFlow(eActualFlowMode mode)
{
    CDeviceAcessGuard guard(this);
    return motion().actualFlow(mode);
}

double CSyringePumpWithDrive::targetFlow()
{
    CDeviceAcessGuard guard(this);
    return motion().targetFlow();
}

bool CSyringePumpWithDrive::isPumping()
{
    // Asks the drive, not the recorded move, so piston motion started directly on the axis counts
    // as pumping too.
    return !drive()->isStopped();
}

double CSyringePumpWithDrive::maximumFlow()
{
    return motion().maximumFlow(container()->maximumFlow_ml_s());
}

double CSyringePumpWithDrive::maximumFlowAcceleration()
{
    return d_func()->units->deviceToFlowAccelerationUnit(drive()->maxAcceleration());
}

double CSyringePumpWithDrive::minimumFlowAcceleration()
{
    return d_func()->units->deviceToFlowAccelerationUnit(drive()->minAcceleration());
}

double CSyringePumpWithDrive::minimumFlow()
{
    return d_func()->units->deviceToFlowUnit(drive()->minAbsoluteVelocity());
}

// The smaller of the drive's travel and the container's limit, in the pump's volume unit. With 60
// mm of travel, 0.1 ml/mm and a 5 ml limit, the limit corresponds to 50 mm, so the result is 5 ml.
double CSyringePumpWithDrive::maximumVolume()
{
    const double range = drive()->maxPosition() - drive()->minPosition();
    const double containerLimit = container()->maximumVolume_ml();
    // A limit at or below UNLIMITED means the container sets none, and the travel alone decides.
    if (containerLimit <= UNLIMITED)
        return d_func()->units->deviceToVolumeUnit(range);
    // The container states its limit in millilitres, while the pump's volume unit can be changed
    // by the user. A temporary converter set to millilitres brings the limit to drive units
    // without touching the pump's own setting.
    CPumpDriveSiUnits millilitres(this);
    millilitres.setVolumeUnit(kMillilitre);
    return d_func()->units->deviceToVolumeUnit(
        std::min(range, millilitres.volumeToDeviceUnit(containerLimit)));
}

double CSyringePumpWithDrive::accumulatedVolume()
{
    CDeviceAcessGuard guard(this);
    return d_func()->units->deviceToVolumeUnit(
        0.0 - (drive()->maxPosition() - drive()->actualPosition()));
}

void CSyringePumpWithDrive::changeFlow(double flow)
{
    CDeviceAcessGuard guard(this);
    // In flow mode the sign of the flow selects the direction again. Otherwise the move is
    // repeated towards the stored absolute target, so volume already delivered is not added a
    // second time.
    if (isFlowMode())
        generateFlow(flow);
    else
        moveToVolume(d_func()->targetVolume, flow);
}

CPumpSiUnits* CSyringePumpWithDrive::siUnits()
{
    return d_func()->units.get();
}

// Finds the flow the drive would really run by converting to a velocity, letting the drive adjust
// it and converting back. At 0.1 ml/mm, 1.234 ml/min is 12.34 mm/min; if the drive settles on
// 12.3, the answer is 1.23 ml/min.
double CSyringePumpWithDrive::adjustSiFlowRate(double flow, const CUnit& unit)
{
    // A unit with a zero numerator or time base counts as not given; the flow is then taken and
    // returned in the pump's own flow unit.
    const bool given = unit.numerator() != 0 && unit.denominator() != 0;
    const CPumpDriveSiUnits& units = *d_func()->units;
    const double own = given ? CValueWithUnit(flow, unit).convertTo(units.flowUnit()) : flow;
    const double velocity = drive()->adjustSiVelocity(units.flowToDeviceUnit(own));
    const double result = units.deviceToFlowUnit(velocity);
    return given ? CValueWithUnit(result, units.flowUnit()).convertTo(unit) : result;
}

double CSyringePumpWithDrive::adjustSiFlowAcceleration(double acceleration, const CUnit& unit)
{
    const bool given = unit.numerator() != 0 && unit.denominator() != 0;
    const CPumpDriveSiUnits& units = *d_func()->units;
    const double own =
        given ? CValueWithUnit(acceleration, unit).convertTo(units.flowAccelerationUnit())
              : acceleration;
    // Same round trip as for the flow rate, but through the drive's acceleration and the flow
    // acceleration unit.
    const double adjusted =
        drive()->adjustSiAcceleration(units.flowAccelerationToDeviceUnit(own));
    const double result = units.deviceToFlowAccelerationUnit(adjusted);
    return given ? CValueWithUnit(result, units.flowAccelerationUnit()).convertTo(unit) : result;
}

bool CSyringePumpWithDrive::isEnabled()
{
    return drive()->isEnabled();
}

bool CSyringePumpWithDrive::isInFaultState()
{
    return drive()->isInFaultState();
}

void CSyringePumpWithDrive::clearFault()
{
    drive()->clearFault();
}

void CSyringePumpWithDrive::enable()
{
    drive()->enable();
}

void CSyringePumpWithDrive::disable()
{
    drive()->disable();
}

// Calibrates by homing the drive. A positive flow first becomes the homing switch speed; with 0 or
// a negative flow that speed stays as it is.
void CSyringePumpWithDrive::calibrate(double flow)
{
    IHomingInterface* homing = drive()->homingInterface();
    if (!homing)
        throwLogged<CUnsupportedOperation>("CUnsupportedOperation",
                                           getName() + " cannot calibrate: its drive cannot home");
    if (flow > 0.0) {
        // An excessive flow throws before the homing speed is changed or the search starts.
        throwOnFlowRangeExceeeded(flow);
        homing->setHomingSwitchSpeed(d_func()->units->flowToDeviceUnit(flow));
    }
    // The default method is used only if the drive has one; otherwise findHome() is called without
    // a choice made here.
    if (homing->defaultHomingMethod() == IHomingInterface::INVALID_HOMING_METHOD)
        homing->findHome();
    else
        homing->findHomeWithDefaultMethod();
}

bool CSyringePumpWithDrive::isCalibrationFinished()
{
    IHomingInterface* homing = drive()->homingInterface();
    // A drive that cannot home reports false here, whereas calibrate() throws.
    return homing && homing->isHomingAttained();
}

bool CSyringePumpWithDrive::isReferencedToHome()
{
    return drive()->isPositionReferencedToHome();
}

void CSyringePumpWithDrive::restorePositionCounter(int counter)
{
    drive()->restorePositionCounter(counter);
}

long long CSyringePumpWithDrive::readPositionCounter()
{
    return drive()->readPositionCounter();
}

double CSyringePumpWithDrive::minimumVolume()
{
    // The syringe keeps its minimum in millilitres; it is returned in the pump's volume unit so
    // that it compares directly with levels.
    return syringe()->minimumVolume(volumeUnit());
}

double CSyringePumpWithDrive::travelRange_mm()
{
    // Converts explicitly to millimetres, so the result does not depend on the position unit set
    // on the axis.
    return drive()->siUnits()->positionUnitToSiUnit(drive()->travelRange(), kMillimetre);
}

void CSyringePumpWithDrive::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    ISyringePumpInterface::setProperties(properties);
}

void CSyringePumpWithDrive::lockDeviceAccess() const
{
    // Pump and axis share the lock of the drive's device, so holding it for the pump also keeps
    // out axis calls that take it. The methods here nest their guards, which requires a lock the
    // same thread can take again.
    drive()->device()->lockDeviceAccess();
}

void CSyringePumpWithDrive::unlockDeviceAccess() const
{
    drive()->device()->unlockDeviceAccess();
}

void CSyringePumpWithDrive::connectToDevice()
{
    // The drive's maximum acceleration, expressed as a flow change, serves for both ramps until
    // setFlowProfile() is called again.
    const double acceleration = maximumFlowAcceleration();
    setFlowProfile(acceleration, acceleration);
}

std::uint32_t CSyringePumpWithDrive::readLastDevErr()
{
    return drive()->device()->readLastDevErr();
}

std::string CSyringePumpWithDrive::getDevErrMsg(std::uint32_t code) const
{
    return drive()->device()->getDevErrMsg(code);
}

IObjectDictionaryInterface* CSyringePumpWithDrive::getObjectDictionaryInterface()
{
    return drive()->device()->getObjectDictionaryInterface();
}

std::shared_ptr<IBus> CSyringePumpWithDrive::getBus() const
{
    return drive()->device()->getBus();
}

// Registers the pump with the drive's device on the first call only; the flag prevents a second
// registration and tells the destructor to undo it. Drive events then reach the given listener
// through deviceEvent().
void CSyringePumpWithDrive::setEventListener(Zub::IEventListener* listener)
{
    if (!d_func()->listening) {
        drive()->device()->setEventListener(d_func());
        d_func()->listening = true;
    }
    IDeviceInterface::setEventListener(listener);
}

void CSyringePumpWithDrive::setDeviceLogger(const log4cplus::Logger& logger)
{
    drive()->device()->setDeviceLogger(logger);
    IDeviceInterface::setDeviceLogger(logger);
}

double CSyringePumpWithDrive::deviceProperty(int id) const
{
    if (id == 0)
        return d_func()->maximumForce;
    return IDeviceInterface::deviceProperty(id);
}

// Moves by a relative volume; the level is not checked here, so callers do that first, as
// pumpVolume() does.
void CSyringePumpWithDrive::moveVolumeDistance(double volume, double flow)
{
    throwOnMoveFlowRangeExceeded(flow);
    CDeviceAcessGuard guard(this);
    const CPumpDriveSiUnits& units = *d_func()->units;
    // Read under the lock, so the recorded start and target belong to the position the move begins
    // from.
    const double start = accumulatedVolume();
    motion().recordMove(start, start + volume, flow, [&] {
        drive()->moveDistance(units.volumeToDeviceUnit(volume), units.flowToDeviceUnit(flow));
    });
}

// Moves to an absolute accumulated volume, which is 0 or negative within the syringe's range.
// Callers check the level beforehand.
void CSyringePumpWithDrive::moveToVolume(double accumulatedTarget, double flow)
{
    throwOnMoveFlowRangeExceeded(flow);
    CDeviceAcessGuard guard(this);
    const CPumpDriveSiUnits& units = *d_func()->units;
    motion().recordMove(accumulatedVolume(), accumulatedTarget, flow, [&] {
        // The target is an offset from the maximum position: -4 ml at 0.5 ml/mm is -8 mm, so a
        // maximum of 50 mm gives position 42 mm.
        drive()->moveToPos(drive()->maxPosition() + units.volumeToDeviceUnit(accumulatedTarget),
                           units.flowToDeviceUnit(flow));
    });
}

void CSyringePumpWithDrive::prepareFlowMode(double flow)
{
    CDeviceAcessGuard guard(this);
    motion().prepareFlowMode(accumulatedVolume(), flow);
}

// Negative while the accumulated volume falls; 0 stays 0.
void CSyringePumpWithDrive::setCachedFlow(double flow)
{
    motion().setCachedFlow(flow);
}

double CSyringePumpWithDrive::cachedFlow()
{
    CDeviceAcessGuard guard(this);
    return motion().targetFlow();
}

void CSyringePumpWithDrive::throwOnFlowRangeExceeeded(double flow)
{
    throwOnPumpFlowOutOfRange(getName(), flow, maximumFlow());
}

void CSyringePumpWithDrive::throwOnMoveFlowRangeExceeded(double flow)
{
    throwOnPumpMoveFlowOutOfRange(getName(), flow, maximumFlow());
}

// Accepts levels slightly outside the range, since a piston position read back rarely matches a
// bound exactly.
void CSyringePumpWithDrive::throwOnVolumeRangeExceeded(double level)
{
    const double minimum = minimumVolume();
    const double maximum = maximumVolume();
    // The constant is applied as a fraction of the maximum volume: with 10 ml the slack is 0.01
    // ml, so a level of -0.005 passes and -0.02 throws.
    const double tolerance = PumpTolerance::kLevelTolerance * maximum;
    const bool below =
        PumpTolerance::exceeds(minimum, level) && std::fabs(level - minimum) > tolerance;
    const bool above =
        PumpTolerance::exceeds(level, maximum) && std::fabs(level - maximum) > tolerance;
    // Comparisons with not-a-number are false, so without the explicit test such a level would
    // pass as within range.
    if (!below && !above && !std::isnan(level))
        return;
    throwLoggedRange<CSyringeLevelOutOfRangeException>(
        "CSyringeLevelOutOfRangeException", minimum, level, maximum,
        "Provided syringe fill level out of range.");
}

} // namespace Orx
