/*
 * Turns axis calls in SI units into commands for a CiA 402 drive and its answers back into axis
 * values. A move fetches the drive's mode object, has requireMode refuse a missing one, converts
 * to device units, narrows the number with toInt32 or toUInt32 and passes the stack's result to
 * check. The private part carries the shared state: drive, polarity, ramps in device units and
 * homing interface. setMotionParameter prepares a move that startMotion launches, while the three
 * move methods hand over their values in one call. The factory finds the drive, builds the axis
 * and registers it with the bus.
 */
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402_p.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Axis/HomingInterfaceCANopenDS402.h"
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/HomingMode.h"
#include "parlo/profiles/ds402/OperationMode.h"
#include "parlo/profiles/ds402/ProfilePositionMode.h"
#include "parlo/profiles/ds402/ProfileVelocityMode.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace Orx {

using namespace DriveValues;

namespace {

// Device events 2 to 9: target reached up to actual position changed.
constexpr std::uint32_t kSupportedEvents = 0x3FC;
// Error "Not supported error".
constexpr int kNotSupported = -95;

} // namespace

// Runs before the axis is constructed, since it is created for the axis's base class constructor.
// The pointer may be stored here but not yet used.
CAxisCANopenDS402Private::CAxisCANopenDS402Private(CAxisCANopenDS402* axis)
    : IAxisInterfacePrivate(axis)
    , owner(axis)
{
}

// Defined here, where CHomingInterfaceCANopenDS402 is a complete type, because destroying the
// homing unique_ptr needs its full definition.
CAxisCANopenDS402Private::~CAxisCANopenDS402Private() = default;

void CAxisCANopenDS402Private::onEmcy(const Zub::CEmcyMsg& message)
{
    owner->emergencyOccurred()(message, owner->deviceInterface());
}

CAxisCANopenDS402::CAxisCANopenDS402(Zub::DS402::CDriveDevice* drive, const std::string& name,
                                     CAxisCANopenDS402Private* d)
    : IAxisInterface(name, d != nullptr ? d : new CAxisCANopenDS402Private(this))
    , CCANopenDeviceImpl(name)
{
    CAxisCANopenDS402Private* p = d_func();
    p->drive = drive;
    p->homing = std::make_unique<CHomingInterfaceCANopenDS402>(this, drive);
    // A plain second pointer to the object that homing owns; replacing homing means updating this
    // one too.
    p->homingInterface = p->homing.get();
    // Connected only after drive and homing are set, because a message may arrive on the event
    // thread from this point on.
    if (drive != nullptr)
        drive->emcyReceived.connect(p, &CAxisCANopenDS402Private::onEmcy);
    // OR keeps the event bits the base has already set.
    supportedEvents().setValue(supportedEvents().value() | kSupportedEvents);
}

CAxisCANopenDS402::~CAxisCANopenDS402()
{
    CAxisCANopenDS402Private* p = d_func();
    p->disconnect_all();
    // Cleared only if this axis set a listener, so one installed on the drive by other code stays
    // when setEventListener was not used here.
    if (p->driveListenerSet && p->drive != nullptr)
        p->drive->setEventListener(nullptr);
}

// The downcast holds because the constructor accepts only a CAxisCANopenDS402Private or a class
// derived from it, and makes one itself for null.
CAxisCANopenDS402Private* CAxisCANopenDS402::d_func()
{
    return static_cast<CAxisCANopenDS402Private*>(IAxisInterface::d_func());
}

const CAxisCANopenDS402Private* CAxisCANopenDS402::d_func() const
{
    return static_cast<const CAxisCANopenDS402Private*>(IAxisInterface::d_func());
}

// The operations call through this pointer directly, so they need an axis built with a non-null
// drive.
Zub::DS402::CDriveDevice* CAxisCANopenDS402::ds402CANopenDrive() const
{
    return d_func()->drive;
}

Zub::CLogicalDevice* CAxisCANopenDS402::getCANopenDevice() const
{
    return d_func()->drive;
}

IDeviceInterface* CAxisCANopenDS402::device()
{
    return this;
}

IDeviceInterface* CAxisCANopenDS402::deviceInterface()
{
    return this;
}

Zub::DS402::CStatusWord CAxisCANopenDS402::readStatusWord() const
{
    Zub::DS402::CStatusWord statusWord;
    check(ds402CANopenDrive()->readStatusWord(statusWord, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    return statusWord;
}

// Gives the drive's own counts, without polarity, offset or unit conversion.
int CAxisCANopenDS402::readDevicePositionCounter()
{
    int position = 0;
    check(ds402CANopenDrive()->readActualPosition(position));
    return position;
}

// Makes profile position the active mode, then copies the drive's present ramps into the private
// part. Each value is stored only after its read has passed check, so a failed read leaves the
// former one in place.
void CAxisCANopenDS402::connectToDevice()
{
    Zub::DS402::CProfilePositionMode* mode = ds402CANopenDrive()->profilePositionMode();
    requireMode(mode, PROFILE_POSITION_MISSING);
    check(mode->writeActivateMode());
    unsigned int acceleration = 0;
    check(mode->readAcceleration(acceleration));
    d_func()->acceleration = acceleration;
    unsigned int deceleration = 0;
    check(mode->readDeceleration(deceleration));
    d_func()->deceleration = deceleration;
}

void CAxisCANopenDS402::clearFault()
{
    CDeviceAcessGuard guard(this);
    check(ds402CANopenDrive()->writeFaultReset());
}

void CAxisCANopenDS402::enable()
{
    CDeviceAcessGuard guard(this);
    check(ds402CANopenDrive()->writeEnableState());
}

void CAxisCANopenDS402::disable()
{
    CDeviceAcessGuard guard(this);
    check(ds402CANopenDrive()->writeDisableState());
}

void CAxisCANopenDS402::setMotionProfile(double acceleration, double deceleration)
{
    // Looked up before the base stores anything, so a drive without this mode is refused with the
    // old ramps still kept.
    Zub::DS402::CProfilePositionMode* mode = ds402CANopenDrive()->profilePositionMode();
    requireMode(mode, PROFILE_POSITION_MISSING);
    // The base checks both values and keeps them in device units.
    IAxisInterface::setMotionProfile(acceleration, deceleration);
    // Sends the fields the base has just updated, not the arguments, which are still in SI units.
    check(mode->writeAcceleration(d_func()->acceleration));
    check(mode->writeDeceleration(d_func()->deceleration));
}

void CAxisCANopenDS402::setMotionParameter(eMotionParameter parameter, double value)
{
    // Parameters outside this range are ignored without an error, even on a drive that has no
    // profile position mode.
    if (parameter < MOTION_TARGET_POSITION || parameter > MOTION_DECELERATION)
        return;
    Zub::DS402::CProfilePositionMode* mode = ds402CANopenDrive()->profilePositionMode();
    requireMode(mode, PROFILE_POSITION_MISSING);
    const CAxisSiUnits* units = siUnits();
    switch (parameter) {
    case MOTION_TARGET_POSITION:
        check(mode->writeTargetPosition(toInt32(toDevicePosition(value), value, "Target position"),
                                        Zub::TRANSMIT_IMMEDIATELY));
        break;
    case MOTION_VELOCITY: {
        // One decimal first, so 12.96 becomes 13 and 12.94 becomes 12.
        const double tenths = std::floor(10.0 * units->toDeviceVelocityUnit(value) + 0.5) / 10.0;
        // For 12.94 the line above gives floor(129.9) / 10 = 12.9, and toUInt32 drops the
        // fraction. The write is marked TRANSMIT_LATER, unlike the target position, which goes out
        // immediately.
        check(mode->writeProfileVelocity(toUInt32(tenths, value, "Profile velocity"), Zub::TRANSMIT_LATER));
        break;
    }
    case MOTION_ACCELERATION:
        // Goes to the drive only; the acceleration kept in the private part is not changed here,
        // and the same holds for the deceleration below.
        check(mode->writeAcceleration(toUInt32(units->toDeviceAccelerationUnit(value), value, "Acceleration")));
        break;
    case MOTION_DECELERATION:
        check(mode->writeDeceleration(toUInt32(units->toDeviceAccelerationUnit(value), value, "Deceleration")));
        break;
    }
}

void CAxisCANopenDS402::startMotion(eMotionMode mode)
{
    // check throws for this code, so no other mode gets as far as starting a move.
    if (mode != MOTION_TO_TARGET)
        check(kNotSupported);
    Zub::DS402::CProfilePositionMode* positionMode = ds402CANopenDrive()->profilePositionMode();
    requireMode(positionMode, PROFILE_POSITION_MISSING);
    check(positionMode->startMove(false, true));
}

void CAxisCANopenDS402::moveToPos(double position, double velocity)
{
    CDeviceAcessGuard guard(this);
    // The lower bound is 0 because the direction of a positioning move follows from the target,
    // not from the sign of the velocity.
    throwIfVelocityOutOfRange(velocity, 0.0, maxVelocity());
    Zub::DS402::CProfilePositionMode* mode = ds402CANopenDrive()->profilePositionMode();
    requireMode(mode, PROFILE_POSITION_MISSING);
    const std::int32_t target = toInt32(toDevicePosition(position), position, "Target position");
    const std::uint32_t speed =
        toUInt32(nearest(siUnits()->toDeviceVelocityUnit(velocity)), velocity, "Profile velocity");
    // Both numbers are converted before this call, so a value that does not fit is refused before
    // the drive gets a command. The third argument is false for an absolute target and true in
    // moveDistance.
    check(mode->moveToPos(target, speed, false, true));
}

void CAxisCANopenDS402::moveDistance(double distance, double velocity)
{
    CDeviceAcessGuard guard(this);
    throwIfVelocityOutOfRange(velocity, 0.0, maxVelocity());
    Zub::DS402::CProfilePositionMode* mode = ds402CANopenDrive()->profilePositionMode();
    requireMode(mode, PROFILE_POSITION_MISSING);
    // A distance is relative: no position offset.
    const double counts = d_func()->polarity * nearest(siUnits()->toDevicePositionUnit(distance));
    // Polarity is applied by hand because toDevicePosition, which moveToPos uses, also brings in
    // the offset. A distance of 1000 counts with polarity -1 gives steps = -1000.
    const std::int32_t steps = toInt32(counts, distance, "Distance");
    const std::uint32_t speed =
        toUInt32(nearest(siUnits()->toDeviceVelocityUnit(velocity)), velocity, "Profile velocity");
    check(mode->moveToPos(steps, speed, true, true));
}

void CAxisCANopenDS402::moveWithVelocity(double velocity)
{
    CDeviceAcessGuard guard(this);
    const double limit = maxVelocity();
    // Here the sign is the direction, so the range is symmetric: a limit of 5 admits -5 to 5. That
    // is also why the value is narrowed to a signed integer below.
    throwIfVelocityOutOfRange(velocity, -limit, limit);
    Zub::DS402::CProfileVelocityMode* mode = ds402CANopenDrive()->profileVelocityMode();
    requireMode(mode, PROFILE_VELOCITY_MISSING);
    check(mode->moveWithVelocity(toInt32(toDeviceVelocity(velocity), velocity, "Velocity")));
}

void CAxisCANopenDS402::stopMove()
{
    // Asks for the mode the drive is actually in, so the halt reaches a velocity move as well as a
    // positioning move.
    Zub::DS402::COperationMode* mode = ds402CANopenDrive()->actualOperationMode();
    requireMode(mode, OPERATION_MODE_MISSING);
    check(mode->haltMovement());
}

void CAxisCANopenDS402::stopQuickly()
{
    Zub::DS402::COperationMode* mode = ds402CANopenDrive()->actualOperationMode();
    requireMode(mode, OPERATION_MODE_MISSING);
    check(mode->stopQuickly());
}

double CAxisCANopenDS402::actualVelocity()
{
    int velocity = 0;
    check(ds402CANopenDrive()->readActualVelocity(velocity));
    return toSiVelocity(velocity);
}

bool CAxisCANopenDS402::isEnabled()
{
    bool enabled = false;
    check(ds402CANopenDrive()->readEnabledState(enabled));
    return enabled;
}

bool CAxisCANopenDS402::isInFaultState()
{
    bool fault = false;
    check(ds402CANopenDrive()->readFaultState(fault));
    return fault;
}

// Negates the active mode's own moving flag; a failed read ends in check and is not reported as
// standing still.
bool CAxisCANopenDS402::isStopped()
{
    Zub::DS402::COperationMode* mode = ds402CANopenDrive()->actualOperationMode();
    requireMode(mode, OPERATION_MODE_MISSING);
    bool moving = false;
    check(mode->isMoving(moving));
    return !moving;
}

bool CAxisCANopenDS402::isTargetPosReached()
{
    Zub::DS402::CProfilePositionMode* mode = ds402CANopenDrive()->profilePositionMode();
    requireMode(mode, PROFILE_POSITION_MISSING);
    const int reached = mode->readTargetReachedFlag();
    // One int carries both error and answer: negative is a failure, 0 not reached, positive
    // reached. Without this check first, an error code would count as reached below.
    check(reached);
    return reached != 0;
}

// Takes raw counts, as readDevicePositionCounter returns them, and needs the drive's homing mode
// even though no homing run is started.
void CAxisCANopenDS402::restorePositionCounter(int counter)
{
    Zub::DS402::CHomingMode* mode = ds402CANopenDrive()->homingMode();
    requireMode(mode, HOMING_MISSING);
    check(mode->restoreActualPosition(counter));
}

void CAxisCANopenDS402::setEventListener(Zub::IEventListener* listener)
{
    IDeviceInterface::setEventListener(listener);
    ds402CANopenDrive()->setEventListener(listener);
    // Remembered even when listener is null; the destructor then just clears the drive's listener
    // once more.
    d_func()->driveListenerSet = true;
}

bool CAxisCANopenDS402::supportsDeviceEvents() const
{
    return true;
}

// Checks the position limits between the two base calls, so a refused pair leaves the axis
// properties unapplied although the general device properties are already set. An absent or
// unreadable limit takes its default: MinPosition = 3000000000 alone is compared with 2147483647
// and refused, which long long can still represent. Equal limits pass.
void CAxisCANopenDS402::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    const auto maxPosition = properties.get<long long>("MaxPosition", 2147483647LL);
    const auto minPosition = properties.get<long long>("MinPosition", 0LL);
    if (minPosition > maxPosition) {
        const CConfigurationException exception(static_cast<IDeviceInterface*>(this), "MinPosition > MaxPosition");
        logThrow("CConfigurationException", exception.what());
        throw exception;
    }
    IAxisInterface::setProperties(properties);
}

CAxisCANopenDS402Factory::CAxisCANopenDS402Factory() = default;
CAxisCANopenDS402Factory::~CAxisCANopenDS402Factory() = default;

std::string CAxisCANopenDS402Factory::getTypeName() const
{
    return "Orx::CAxisCANopenDS402";
}

IDeviceInterface* CAxisCANopenDS402Factory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const std::string name = deviceNameFromProperties(properties);
    const CDriverNodeLookup lookup(properties, name, driveClassName());
    // Axes of one multi-axis module share their node.
    Zub::CLogicalDevice* device = lookup.logicalDevice(CDriverNodeLookup::SHARE_NODE);
    auto* drive = dynamic_cast<Zub::DS402::CDriveDevice*>(device);
    // The cast also yields null for a null device, and isExpectedDrive is asked only once it has
    // succeeded. Derived factories narrow the accepted class there.
    if (drive == nullptr || !isExpectedDrive(device))
        lookup.refuseClass();
    // The unique_ptr deletes the axis if addDevice throws; after that, release hands ownership to
    // the caller.
    std::unique_ptr<CAxisCANopenDS402> axis(createAxisCANopenDS402(drive, name));
    lookup.bus()->addDevice(axis.get());
    return axis.release();
}

// Keep this text in step with isExpectedDrive: one names the class in the error, the other tests
// for it.
const char* CAxisCANopenDS402Factory::driveClassName() const
{
    return "Zub::DS402::CDriveDevice";
}

bool CAxisCANopenDS402Factory::isExpectedDrive(Zub::CLogicalDevice* device) const
{
    return dynamic_cast<Zub::DS402::CDriveDevice*>(device) != nullptr;
}

// An override must return an object made with new, because createObjectImpl takes it into a
// unique_ptr.
CAxisCANopenDS402* CAxisCANopenDS402Factory::createAxisCANopenDS402(Zub::DS402::CDriveDevice* drive,
                                                                    const std::string& name)
{
    return new CAxisCANopenDS402(drive, name);
}

} // namespace Orx
