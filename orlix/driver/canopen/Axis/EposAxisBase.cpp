/*
 * Runs a move too long for one drive move as a chain of steps. A move asks maxDistance how far the
 * drive gets at the velocity: a shorter one goes straight to the CiA 402 base class, a longer one
 * stores its target, sends a first step and starts the timer, whose alarm sends the next ones.
 * Moves and alarm hold the device lock while they send, and a generation counter tells an alarm
 * that waited for the lock that the timer was stopped meanwhile.
 */
#include "orlix/driver/canopen/Axis/EposAxisBase.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Axis/EposAxisBase_p.h"
#include "parlo/driver/ds402/EposDriveBase.h"
#include "parlo/driver/ds402/EposHomingMode.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <chrono>
#include <cmath>
#include <exception>

namespace Orx {

using namespace DriveValues;

namespace {

const SiUnits::CUnit kPlainUnit(0, 1, 1);
const SiUnits::CUnit kMillimetre(-3, 1, 1);
const SiUnits::CUnit kMilliRevolution(-3, 254, 1);
const SiUnits::CUnit kMilliRevolutionPerMinute(-3, 254, 60);
// The drive's largest move lasts 419430.4 s; a tenth of it is kept spare.
constexpr double kLongestMoveSeconds = 419430.4 * 0.9;

std::int64_t steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The axis is passed on as the handler of the timer's alarms. The timer is the last member
// declared, so it is destroyed before the move, the mutex and the counter that the handler reads.
CEposAxisBasePrivate::CEposAxisBasePrivate(CEposAxisBase* axis)
    : CAxisCANopenDS402Private(axis)
    , monotonicNanos(&steadyNanos)
    , move{SiUnits::CValueWithUnit(0.0, kPlainUnit), SiUnits::CValueWithUnit(0.0, kPlainUnit)}
    , continueMoveTimer(CONTINUE_MOVE_INTERVAL_MS, 0, axis)
{
}

CEposAxisBasePrivate::~CEposAxisBasePrivate()
{
    stopTimerForGood();
}

CEposAxisBasePrivate::CUlfMove CEposAxisBasePrivate::ulfMove() const
{
    std::lock_guard<std::mutex> lock(ulfMutex);
    return move;
}

void CEposAxisBasePrivate::setUlfMove(const SiUnits::CValueWithUnit& finalTarget,
                                      const SiUnits::CValueWithUnit& targetVelocity)
{
    std::lock_guard<std::mutex> lock(ulfMutex);
    move.finalTarget = finalTarget;
    move.targetVelocity = targetVelocity;
}

void CEposAxisBasePrivate::clearTargetVelocity()
{
    std::lock_guard<std::mutex> lock(ulfMutex);
    move.targetVelocity = SiUnits::CValueWithUnit(0.0, kPlainUnit);
}

bool CEposAxisBasePrivate::isNoMove(const SiUnits::CValueWithUnit& velocity)
{
    // The sentinel is the value with its unit: 0 in another unit is a move.
    return velocity == SiUnits::CValueWithUnit(0.0, kPlainUnit);
}

void CEposAxisBasePrivate::startContinueMoveTimer()
{
    if (continueMoveTimer.isStarted())
        return;
    LOG4CPLUS_INFO(owner->deviceLogger(), "Starting ContinueMoveTimer");
    continueMoveTimer.start();
    timerStartTime = monotonicNanos();
}

void CEposAxisBasePrivate::stopContinueMoveTimer(bool force)
{
    if (!force) {
        if (!continueMoveTimer.isStarted())
            return;
        const std::int64_t elapsedMs = (monotonicNanos() - timerStartTime) / 1000000;
        // Example: a timer started 120000 ms ago is kept, one started 300001 ms ago is stopped,
        // and exactly 300000 ms still keeps it.
        if (elapsedMs <= KEEP_TIMER_MS)
            return;
    }
    // An alarm waiting for the device lock finds its move given up.
    ++moveGeneration;
    // The callers hold the device lock, which a running alarm may want; the raised generation, not
    // this stop, is what keeps such an alarm from sending a step.
    continueMoveTimer.stop();
    LOG4CPLUS_INFO(owner->deviceLogger(), "Stopping ContinueMoveTimer (Force=" << (force ? 1 : 0) << ")");
}

// Must be called without the device lock: it waits for a running alarm, and that alarm may itself
// be waiting for the lock.
void CEposAxisBasePrivate::stopTimerForGood()
{
    ++moveGeneration;
    continueMoveTimer.stopAndWaitForAlarms();
}

CEposAxisBase::CEposAxisBase(Zub::Epos::CEposDriveBase* drive, const std::string& name, CEposAxisBasePrivate* d)
    : CAxisCANopenDS402(drive, name, d != nullptr ? d : new CEposAxisBasePrivate(this))
{
}

CEposAxisBase::~CEposAxisBase()
{
    // The handler uses every part of the axis: none may go while it runs.
    d_func()->stopTimerForGood();
}

CEposAxisBasePrivate* CEposAxisBase::d_func()
{
    return static_cast<CEposAxisBasePrivate*>(CAxisCANopenDS402::d_func());
}

const CEposAxisBasePrivate* CEposAxisBase::d_func() const
{
    return static_cast<const CEposAxisBasePrivate*>(CAxisCANopenDS402::d_func());
}

Zub::Epos::CEposDriveBase* CEposAxisBase::eposDrive() const
{
    return static_cast<Zub::Epos::CEposDriveBase*>(ds402CANopenDrive());
}

int CEposAxisBase::readDevicePositionCounter()
{
    return CAxisCANopenDS402::readDevicePositionCounter();
}

void CEposAxisBase::disable()
{
    CDeviceAcessGuard guard(this);
    // Stopped under the lock and before the drive is disabled, or a later alarm could try to send
    // a step to a disabled axis.
    d_func()->stopContinueMoveTimer(true);
    CAxisCANopenDS402::disable();
}

void CEposAxisBase::moveWithVelocity(double velocity)
{
    CDeviceAcessGuard guard(this);
    d_func()->stopContinueMoveTimer(true);
    CAxisCANopenDS402::moveWithVelocity(velocity);
}

void CEposAxisBase::stopMove()
{
    LOG4CPLUS_TRACE(deviceLogger(), "CEposAxisBase::stopMove()");
    CDeviceAcessGuard guard(this);
    // With the velocity cleared, an alarm that is just starting returns STOP_TIMER before it asks
    // for the lock.
    d_func()->clearTargetVelocity();
    d_func()->stopContinueMoveTimer(true);
    CAxisCANopenDS402::stopMove();
}

void CEposAxisBase::moveToPos(double position, double velocity)
{
    CDeviceAcessGuard guard(this);
    CEposAxisBasePrivate* p = d_func();
    p->stopContinueMoveTimer(false);
    const double actual = actualPosition();
    const double limit = maxDistance(velocity);
    // The comparison is strict, so a distance equal to the limit runs as a ULF move. A negative
    // velocity gives a negative limit and so reaches the range check below.
    if (limit > std::fabs(actual - position)) {
        p->stopContinueMoveTimer(true);
        CAxisCANopenDS402::moveToPos(position, velocity);
        return;
    }
    // A refused velocity must leave a running ULF move as it was.
    throwIfVelocityOutOfRange(velocity, 0.0, maxVelocity());
    const CAxisSiUnits* units = siUnits();
    p->setUlfMove(SiUnits::CValueWithUnit(position, units->positionUnit()),
                  SiUnits::CValueWithUnit(velocity, units->velocityUnit()));
    // Example in mm, ignoring ramps: from 0 to 1000 at 0.001 mm/s the limit is 377.5, so the first
    // step goes to 377.5. Alarms come every 209715.2 s, at about 209.7, 419.4 and 629.1; the first
    // two send 587.2 and 796.9, the third finds 370.9 left and sends 1000.
    const double step = actual > position ? actual - limit : actual + limit;
    CAxisCANopenDS402::moveToPos(step, velocity);
    p->startContinueMoveTimer();
    LOG4CPLUS_TRACE(deviceLogger(), "Starting ULF (ultra low flow) dosage");
}

// A long distance becomes an absolute target and goes through moveToPos, which takes the guard
// again, so the lock has to allow nesting in one thread.
void CEposAxisBase::moveDistance(double distance, double velocity)
{
    CDeviceAcessGuard guard(this);
    d_func()->stopContinueMoveTimer(false);
    const double actual = actualPosition();
    // A short relative move leaves a recently started continue-move timer.
    if (maxDistance(velocity) > std::fabs(distance))
        CAxisCANopenDS402::moveDistance(distance, velocity);
    else
        moveToPos(actual + distance, velocity);
}

bool CEposAxisBase::processAlarm(Zub::CAlarmTimer* timer)
{
    CEposAxisBasePrivate* p = d_func();
    // Taken first: whatever gives the move up from here on is seen below.
    const unsigned long generation = p->moveGeneration;
    LOG4CPLUS_INFO(deviceLogger(), "ULF Dosage: CEposAxisBase::processAlarm()");
    if (timer != &p->continueMoveTimer || !timer->isStarted())
        return Zub::CAlarmTimer::RUN_TIMER;
    try {
        if (CEposAxisBasePrivate::isNoMove(p->ulfMove().targetVelocity))
            return Zub::CAlarmTimer::STOP_TIMER;
        if (isStopped())
            return Zub::CAlarmTimer::STOP_TIMER;
        CDeviceAcessGuard guard(this);
        // A client may have given the move up while this alarm waited for
        // the lock (its stop of the timer gives up waiting after 100 ms).
        const CEposAxisBasePrivate::CUlfMove move = p->ulfMove();
        // RUN_TIMER rather than STOP_TIMER: the move has been given up or replaced, and the timer
        // may by now belong to a new one.
        if (p->moveGeneration != generation || CEposAxisBasePrivate::isNoMove(move.targetVelocity))
            return Zub::CAlarmTimer::RUN_TIMER;
        const CAxisSiUnits* units = siUnits();
        // The stored values carry their own units and are converted to the axis's current ones, so
        // a change of units since the start does not shift the target.
        const double final = units->siUnitToPositionUnit(move.finalTarget.value(), move.finalTarget.unit());
        const double velocity = units->siUnitToVelocityUnit(move.targetVelocity.value(), move.targetVelocity.unit());
        const double actual = actualPosition();
        const double limit = maxDistance(velocity);
        if (limit > std::fabs(actual - final)) {
            // The base class is called directly, because this class's own moveToPos would stop the
            // timer and decide afresh about a ULF move.
            CAxisCANopenDS402::moveToPos(final, velocity);
            LOG4CPLUS_INFO(deviceLogger(), "ULF Dosage: AbsDistance < MaxDistance -> CAlarmTimer::STOP_TIMER");
            return Zub::CAlarmTimer::STOP_TIMER;
        }
        // An alarm that comes on time has used about 209715 s of the 377487 s a step lasts, so the
        // new target arrives with some 167772 s of travel left.
        const double step = final < actual ? actual - limit : actual + limit;
        LOG4CPLUS_INFO(deviceLogger(), "ULF Dosage: FinalTarget: "
                                           << static_cast<long long>(toDevicePosition(final))
                                           << "  IntermediateTarget: " << static_cast<long long>(toDevicePosition(step))
                                           << " Actual: " << static_cast<long long>(toDevicePosition(actual)));
        CAxisCANopenDS402::moveToPos(step, velocity);
        LOG4CPLUS_INFO(deviceLogger(), "ULF Dosage: CAlarmTimer::RUN_TIMER");
        return Zub::CAlarmTimer::RUN_TIMER;
    } catch (const std::exception& e) {
        // Nothing on the timer's thread catches: the move ends here.
        LOG4CPLUS_ERROR(deviceLogger(), "ULF Dosage: continue step failed, move ended: " << e.what());
        return Zub::CAlarmTimer::STOP_TIMER;
    }
}

void CEposAxisBase::restorePositionCounter(int counter)
{
    Zub::Epos::CEposHomingMode* mode = eposDrive()->homingMode();
    requireMode(mode, HOMING_MISSING);
    check(mode->restoreActualPosition(counter));
}

bool CEposAxisBase::isPositionReferencedToHome() const
{
    if (axisFlags().hasAbsoluteEncoder())
        return true;
    // The one return value carries both an error code and the flag, so it goes through check
    // before it is read as true or false.
    const long referenced = eposDrive()->readIsPositionReferencedToHome();
    check(static_cast<int>(referenced));
    return referenced != 0;
}

void CEposAxisBase::setProperties(const boost::property_tree::ptree& properties)
{
    CAxisCANopenDS402::setProperties(properties);
    if (const auto simplified = properties.get_optional<bool>("SimplifiedHandshake"))
        eposDrive()->enableSimplifiedHandshake(*simplified);
    d_func()->continueMoveTimer.setName(getName() + "_ContinueMoveTimer");
}

int CEposAxisBase::positionPolarityFromHomingMethod(signed char method)
{
    struct CEntry
    {
        signed char method;
        int polarity;
    };
    static const CEntry table[] = {{1, 1},   {2, -1},  {7, 1},  {11, 1}, {17, 1}, {18, -1}, {23, 1}, {27, 1},
                                   {33, 1},  {34, 1},  {35, 1}, {37, 1}, {-1, 1}, {-2, 1},  {-3, 1}, {-4, 1}};
    for (const CEntry& entry : table)
        if (entry.method == method)
            return entry.polarity;
    return 1;
}

void CEposAxisBase::setPositionPolarityInverted(bool inverted)
{
    d_func()->polarity = inverted ? -1 : 1;
}

// The velocity is adjusted first, so the limit fits the adjusted velocity and not the requested
// one. Example: 0.001 mm/s times 377487.36 s gives about 377.5 mm, which is then converted to the
// position unit.
double CEposAxisBase::maxDistance(double velocity) const
{
    const double rounded = const_cast<CEposAxisBase*>(this)->adjustSiVelocity(velocity);
    const CAxisSiUnits* units = readSiUnits();
    const double millimetresPerSecond = units->velocityUnitToSiUnit(rounded, kMillimetre);
    return units->siUnitToPositionUnit(millimetresPerSecond * kLongestMoveSeconds, kMillimetre);
}

double CEposAxisBase::positioningDurationMsecs(double distance, double velocity) const
{
    const CAxisSiUnits* units = readSiUnits();
    const double milliRevolutions = std::fabs(units->positionUnitToSiUnit(distance, kMilliRevolution));
    // Millirevolutions over millirevolutions per minute give minutes: 2000 at 1000 is 2, times 60
    // and 1000 is 120000 ms. The velocity keeps its sign, so a negative one gives a negative
    // duration.
    return milliRevolutions / units->velocityUnitToSiUnit(velocity, kMilliRevolutionPerMinute) * 60.0 * 1000.0;
}

} // namespace Orx
