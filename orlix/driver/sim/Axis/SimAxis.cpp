/*
 * Simulates a motor axis without a periodic motion step: a move is stored as a segment of start,
 * target, start time and velocity, and the position is calculated from the elapsed time when it is
 * asked for. Move commands check bus and velocity, convert client units to device units and pass
 * the result to startMovement; actualPositionCounterValue evaluates the segment and closes it at
 * the target. A small state number holds enable and fault, and helper objects in the private part
 * provide homing and I/O. Methods call each other with the mutex held, so it must allow the same
 * thread to lock it again.
 */
#include "orlix/driver/sim/Axis/SimAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBus.h"
#include "orlix/device/EmergencyEvent.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/sim/Axis/SimAxisIo.h"
#include "orlix/driver/sim/Axis/SimAxis_p.h"
#include "orlix/driver/sim/Axis/SimHomingInterface.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimLoggers_p.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <boost/optional.hpp>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

namespace Orx {

namespace {

const std::int32_t kDefaultMaxPosition = std::numeric_limits<std::int32_t>::max();
const std::int32_t kDefaultMinPosition = 0;

// An integer key, or the default when it is missing or not an integer.
std::int32_t integerKey(const boost::property_tree::ptree& tree, const char* key,
                        std::int32_t fallback)
{
    const boost::optional<std::int32_t> value = tree.get_optional<std::int32_t>(key);
    return value ? *value : fallback;
}

template <class T> std::string text(const T& value)
{
    // The stream's default precision is six significant digits: 1234567.0 is logged as
    // 1.23457e+06, so the log does not show exact positions.
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

} // namespace

// --- private part -------------------------------------------------------------

CSimAxisPrivate::CSimAxisPrivate(CSimAxis* q)
    : IAxisInterfacePrivate(q), m_Mutex(std::make_unique<Zub::CMutex>()),
      now(&Zub::CDateTime::currentDateTime)
{
}

CSimAxisPrivate::~CSimAxisPrivate()
{
    // This is a plain pointer to the object that m_Homing owns, so it is cleared before that
    // object is deleted.
    homingInterface = nullptr;
    m_Homing.reset();
    m_AnalogOut.reset();
    m_AnalogIn.reset();
    m_DigitalOut.reset();
    m_DigitalIn.reset();
}

// --- construction ---------------------------------------------------------------

CSimAxis::CSimAxis(const std::string& name, CSimAxisPrivate* d)
    : IAxisInterface(name, d != nullptr ? d : new CSimAxisPrivate(this)), IDeviceInterface(name)
{
    privConstr();
}

CSimAxis::~CSimAxis()
{
    // Both timers call into the axis: they end while it is still whole.
    stopTimers();
}

void CSimAxis::stopTimers()
{
    CSimAxisPrivate* d = d_func();
    if (d->m_Homing)
        d->m_Homing->stop();
    if (d->m_AnalogIn)
        d->m_AnalogIn->stopNoiseSimulation();
}

void CSimAxis::privConstr()
{
    CSimAxisPrivate* d = d_func();
    d->m_Homing = std::make_unique<CSimHomingInterface>(this);
    d->homingInterface = d->m_Homing.get();
    d->m_DigitalIn = std::make_shared<CSimAxisDigitalIn>(this);
    d->m_DigitalOut = std::make_shared<CSimAxisDigitalOut>(this);
    d->m_AnalogIn = std::make_shared<CSimAxisAnalogIn>(this);
    d->m_AnalogOut = std::make_shared<CSimAxisAnalogOut>(this);
}

CSimAxisPrivate* CSimAxis::d_func()
{
    // The cast holds because the constructor accepts only a CSimAxisPrivate, or a class derived
    // from it, as the private part.
    return static_cast<CSimAxisPrivate*>(IAxisInterface::d_func());
}

const CSimAxisPrivate* CSimAxis::d_func() const
{
    return static_cast<const CSimAxisPrivate*>(IAxisInterface::d_func());
}

void CSimAxis::log(const std::string& message) const
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), getName() << message);
}

void CSimAxis::checkBus() const
{
    CSimBus::checkConnected(d_func()->m_SimBus, getName());
}

// --- position ---------------------------------------------------------------------

double CSimAxis::actualPositionCounterValue()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // Equal start and target is the mark of a standing axis; isStopped uses the same test.
    if (d->m_StartPos == d->m_TargetPos)
        return d->m_StartPos;

    // A wall clock that stepped back counts as no time passed.
    const std::int64_t elapsedMs = std::max<std::int64_t>(0, d->m_StartTime.getMsecsTo(d->now()));
    // Velocity times minutes gives revolutions once divided by the units per RPM. With 4000
    // position units per revolution, 1 velocity unit per RPM and a velocity of 60, 500 ms make
    // half a revolution, so the distance is 2000.
    const double minutes = static_cast<double>(elapsedMs) / 1000.0 / 60.0;
    const CAxisSiUnits& units = *siUnits();
    const double distance = units.devPosUnitsPerRevolution()
                            * (std::fabs(d->m_DevVelocity) * minutes / units.devVelocityUnitsPerRPM());

    // An endless segment leaves here before its target is looked at, so it does not end by itself;
    // the sign of the velocity alone gives the direction.
    if (d->m_EndlessMove)
        return d->m_DevVelocity >= 0.0 ? d->m_StartPos + distance : d->m_StartPos - distance;
    if (d->m_StartPos > d->m_TargetPos) {
        // A move from 1000 to 0 with a distance of 400 returns 600. With a distance of 1200 it
        // gives -200, which is past the target, so the code below closes the segment and returns
        // 0.
        const double position = d->m_StartPos - distance;
        if (position >= d->m_TargetPos)
            return position;
    } else {
        const double position = d->m_StartPos + distance;
        if (position <= d->m_TargetPos)
            return position;
    }
    // The segment has reached its target: the axis stands there.
    d->m_StartPos = d->m_TargetPos;
    return d->m_TargetPos;
}

int CSimAxis::readDevicePositionCounter()
{
    const double position = std::trunc(actualPositionCounterValue());
    // Beyond the 32-bit counter the position stays at its end.
    if (!(position > static_cast<double>(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    if (!(position < static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return std::numeric_limits<std::int32_t>::max();
    // Converting a double outside the int range is undefined, so both ends are handled first. The
    // negated form of the first test also sends NaN to the minimum.
    return static_cast<int>(position);
}

double CSimAxis::revolutionsPerMeter()
{
    return d_func()->revolutionsPerMeter;
}

IDeviceInterface* CSimAxis::device()
{
    return this;
}

// --- moves --------------------------------------------------------------------------

void CSimAxis::startMovement(double target, double velocity, bool endless)
{
    // Takes no lock itself: the caller must hold the mutex, so that no reader sees a half-written
    // segment.
    CSimAxisPrivate* d = d_func();
    // The old segment is evaluated before its fields are overwritten, so a new move begins where
    // the axis stands now.
    const double start = toDevicePosition(actualPosition());
    d->m_StartPos = start;
    d->m_EndlessMove = endless;
    // An endless segment's target only has to differ from its start.
    d->m_TargetPos = endless ? (velocity < 0.0 ? start + 1.0 : start - 1.0) : target;
    d->m_StartTime = d->now();
    const double deviceVelocity = siUnits()->toDeviceVelocityUnit(std::fabs(velocity));
    // The target alone decides the direction. For an endless move the caller's target serves just
    // this comparison and is not stored.
    d->m_DevVelocity = target < start ? -deviceVelocity : deviceVelocity;
}

void CSimAxis::moveToPos(double position, double velocity)
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // The check comes before startMovement, so a refused velocity leaves the running segment as it
    // was.
    throwIfVelocityOutOfRange(velocity, 0.0, maxVelocity());
    log("::moveToPos(Position: " + text(position) + " Velocity: " + text(velocity) + ")");
    const double target = toDevicePosition(position);
    startMovement(target, velocity, false);
    log("DevPos: " + text(target) + " DevVel: " + text(siUnits()->toDeviceVelocityUnit(velocity)));
}

void CSimAxis::moveDistance(double distance, double velocity)
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    throwIfVelocityOutOfRange(velocity, 0.0, maxVelocity());
    log("::moveDistance(Distance: " + text(distance) + " Velocity: " + text(velocity) + ")");
    // A distance has no position offset: only the unit and the polarity.
    const double deviceDistance =
        adjustPolarity(std::floor(siUnits()->toDevicePositionUnit(distance) + 0.5));
    // Adding 0.5 before floor rounds to whole device units: 12.5 becomes 13 and -12.5 becomes -12.
    // The distance counts from the present position, not from the old target: at 300 on the way to
    // 1000, a device distance of 200 leads to 500.
    const double target = deviceDistance + readDevicePositionCounter();
    startMovement(target, velocity, false);
    log("DevDistance: " + text(deviceDistance)
        + " DevVel: " + text(siUnits()->toDeviceVelocityUnit(velocity)));
}

void CSimAxis::moveToLimit(double velocity)
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // Negative velocities are allowed here because the sign chooses the limit to run to.
    const double limit = maxVelocity();
    throwIfVelocityOutOfRange(velocity, -limit, limit);
    log("::moveToLimit(" + text(velocity) + ")");
    // The stored limits are the client's lower and upper limit in device
    // units, so the direction follows the client's sign for either polarity.
    const double target = velocity < 0.0 ? d->minPosition : d->maxPosition;
    startMovement(target, std::fabs(velocity), false);
}

void CSimAxis::moveWithVelocity(double velocity)
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    const double limit = maxVelocity();
    throwIfVelocityOutOfRange(velocity, -limit, limit);
    log("::moveWithVelocity(" + text(velocity) + ")");
    // The direction is decided in device space: with polarity -1 a negative
    // client velocity runs towards higher device positions.
    const bool downwards = adjustPolarity(velocity) < 0.0;
    // lowest() is the most negative double; min() would be the smallest positive one and could not
    // stand for downwards.
    startMovement(downwards ? std::numeric_limits<double>::lowest()
                            : std::numeric_limits<double>::max(),
                  velocity, true);
    log("DevVel: " + text(siUnits()->toDeviceVelocityUnit(velocity)));
}

void CSimAxis::stopMove()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // The position is taken before either field changes, because it is calculated from both.
    const double position = toDevicePosition(actualPosition());
    d->m_TargetPos = position;
    d->m_StartPos = position;
    d->m_EndlessMove = false;
    log("::stopMove()");
}

void CSimAxis::zeroPositionAndStop()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // The axis does not travel to zero: its present place gets the counter value 0, and equal
    // start and target make it stand.
    d->m_TargetPos = 0.0;
    d->m_StartPos = 0.0;
    d->m_EndlessMove = false;
    log("::zeroPositionAndStop()");
}

void CSimAxis::restorePositionCounter(int value)
{
    // This call brings the bus check and ends an endless move; afterwards start and target get the
    // same value, so the axis stands at the restored count.
    zeroPositionAndStop();
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    d->m_StartPos = value;
    d->m_TargetPos = value;
}

double CSimAxis::actualVelocity()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // m_DevVelocity keeps its last value when a move ends, so without this test a standing axis
    // would still report a speed.
    if (isTargetPosReached())
        return 0.0;
    return toSiVelocity(d->m_DevVelocity);
}

bool CSimAxis::isStopped()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    // The call is needed for its side effect: evaluating the position closes a segment that has
    // reached its target. Without it, a finished move that nobody had read would still count as
    // running.
    actualPosition();
    return d->m_StartPos == d->m_TargetPos;
}

bool CSimAxis::isTargetPosReached()
{
    Zub::CGuard guard(*d_func()->m_Mutex);
    return isStopped();
}

// --- enable and fault state ---------------------------------------------------------

void CSimAxis::enable()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // m_State is 0 for disabled, 1 for enabled and 2 for fault. In a fault this method only logs
    // and returns, so a caller learns the outcome from isEnabled.
    if (d->m_State == 2) {
        LOG4CPLUS_WARN(SimLog::simLogger(),
                       "Cannot enable " << getName() << ", because it's in fault state");
        return;
    }
    d->m_State = 1;
    log(" enable()");
}

void CSimAxis::disable()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // Leaving the state at 2 keeps the fault visible until clearFault is called.
    if (d->m_State == 2) {
        LOG4CPLUS_WARN(SimLog::simLogger(), "Axis " << getName() << ", in fault state.");
        return;
    }
    d->m_State = 0;
    log(" disable()");
}

void CSimAxis::clearFault()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // A cleared fault leads to disabled, so the axis needs a new enable. Without a fault the state
    // stays: an enabled axis remains enabled.
    if (d->m_State == 2)
        d->m_State = 0;
    log(" clearFault()");
}

bool CSimAxis::isEnabled()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    return d->m_State == 1;
}

bool CSimAxis::isInFaultState()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    return d->m_State == 2;
}

uint32_t CSimAxis::readLastDevErr()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    return d->m_State == 2 ? 1 : 0;
}

std::string CSimAxis::getDevErrMsg(uint32_t /*error*/) const
{
    return "Simulated Drive Error";
}

void CSimAxis::setToFaultState()
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    checkBus();
    // The state has to change before the event is built: readLastDevErr returns 1 only in state 2,
    // and the event would otherwise carry error 0.
    d->m_State = 2;
    stopMove();
    std::shared_ptr<CEvent> event = deviceErrorEvent();
    CEnvironment::getInstance()->signalEvent(event);
}

std::shared_ptr<CEvent> CSimAxis::deviceErrorEvent()
{
    return std::make_shared<CEmergencyEvent>(this, readLastDevErr(), std::string());
}

// --- motion parameters ----------------------------------------------------------------

void CSimAxis::setMotionParameter(eMotionParameter parameter, double value)
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    switch (parameter) {
    case MOTION_TARGET_POSITION:
        // Target and velocity are just stored here and take effect with the next startMotion.
        d->m_MotionTargetPos = value;
        break;
    case MOTION_VELOCITY:
        d->m_MotionVelocity = value;
        break;
    case MOTION_ACCELERATION:
        // setMotionProfile takes both values at once, so the one that is not being changed is
        // passed on as it stands.
        setMotionProfile(value, deceleration());
        break;
    case MOTION_DECELERATION:
        setMotionProfile(acceleration(), value);
        break;
    }
    // The bus check comes last, so the value is already stored when the check fails.
    checkBus();
}

void CSimAxis::startMotion(eMotionMode mode)
{
    CSimAxisPrivate* d = d_func();
    Zub::CGuard guard(*d->m_Mutex);
    // The called move does the bus and velocity checks. A stored negative velocity suits the
    // endless mode, where it gives the direction, but is outside the range moveToPos accepts.
    // Other modes start nothing.
    if (mode == MOTION_TO_TARGET)
        moveToPos(d->m_MotionTargetPos, d->m_MotionVelocity);
    else if (mode == MOTION_ENDLESS)
        moveWithVelocity(d->m_MotionVelocity);
}

void CSimAxis::setMotionProfile(double acceleration, double deceleration)
{
    IAxisInterface::setMotionProfile(acceleration, deceleration);
    log("::setMotionProfile(fAcceleration: " + text(acceleration)
        + " fDeceleration: " + text(deceleration) + ")");
}

// --- configuration and bus ------------------------------------------------------------

void CSimAxis::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    const std::int32_t maxPosition = integerKey(properties, "MaxPosition", kDefaultMaxPosition);
    const std::int32_t minPosition = integerKey(properties, "MinPosition", kDefaultMinPosition);
    // The defaults take part in this test: a tree with only MaxPosition = -100 is refused, because
    // MinPosition is then 0. The test runs before IAxisInterface gets the properties, so refused
    // limits do not reach it.
    if (minPosition > maxPosition) {
        const CConfigurationException error(static_cast<const INamedObject*>(this),
                                            "MinPosition > MaxPosition");
        logThrow("CConfigurationException", error.what());
        throw error;
    }
    IAxisInterface::setProperties(properties);
    CSimAxisPrivate* d = d_func();
    d->m_DigitalIn->setInputsFromProperties(properties);
    d->m_AnalogIn->setInputsFromProperties(properties);
}

void CSimAxis::lockDeviceAccess() const
{
    // Holding this lock lets a caller make several calls as one step, since the methods can lock
    // again on the same thread. Each lock needs its own unlock.
    d_func()->m_Mutex->lock();
}

void CSimAxis::unlockDeviceAccess() const
{
    d_func()->m_Mutex->unlock();
}

void CSimAxis::connectToDevice()
{
    checkBus();
}

IObjectDictionaryInterface* CSimAxis::getObjectDictionaryInterface()
{
    // The simulated axis offers no object dictionary, so callers must be ready for null.
    return nullptr;
}

void CSimAxis::setBus(std::shared_ptr<IBus> bus)
{
    // A bus of another type leaves m_SimBus null. The raw pointer is read first, because the move
    // below empties the shared pointer.
    d_func()->m_SimBus = dynamic_cast<CSimBus*>(bus.get());
    IDeviceInterface::setBus(std::move(bus));
}

CSimBus* CSimAxis::simBus() const
{
    return d_func()->m_SimBus;
}

IDigitalInInterface* CSimAxis::digitalIn() const
{
    // The axis keeps ownership: the pointer is for use during the axis's lifetime and must not be
    // deleted. The same holds for the other I/O getters.
    return d_func()->m_DigitalIn.get();
}

IDigitalOutInterface* CSimAxis::digitalOut() const
{
    return d_func()->m_DigitalOut.get();
}

IAnalogInInterface* CSimAxis::analogIn() const
{
    return d_func()->m_AnalogIn.get();
}

} // namespace Orx
