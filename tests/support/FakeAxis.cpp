/*
 * Simulates a drive in memory whose position is a counter in device counts, changed either at once
 * or along the steady clock. The move commands convert client units to counts and end in
 * startMove, which records the command, closes the previous run and stores start, target, signed
 * speed and start time. Nothing advances in the background: methods that need the position or the
 * motion state call settle first, which works both out for the present instant. m_stateMutex
 * guards the counter, the records and the state flags, apart from the recursive access lock that
 * callers may hold around commands. The homing fake works alone under its own mutex, from its list
 * of calls and a pending flag.
 */
#include "tests/support/FakeAxis.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface_p.h"

#include <cmath>
#include <stdexcept>

namespace OrxTest {

namespace {

// Code of "Operation not permitted", the failure a refused move reports.
constexpr int kMoveRefused = 1;
// Code of an I/O error, the failure of a broken homing.
constexpr int kHomingFailed = 5;

} // namespace

void CFakeHoming::setHomingSwitchSpeed(double speed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switchSpeed = speed;
}

double CFakeHoming::getHomingSwitchSpeed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switchSpeed;
}

void CFakeHoming::setHomingIndexSpeed(double speed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_indexSpeed = speed;
}

void CFakeHoming::setHomingOffset(double offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offset = offset;
}

double CFakeHoming::getHomingOffset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_offset;
}

void CFakeHoming::findHome(int method)
{
    startRun(method);
}

// The stored method is copied out in a scope of its own, because startRun locks the same
// non-recursive mutex.
void CFakeHoming::findHome()
{
    int method;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        method = m_method;
    }
    startRun(method);
}

void CFakeHoming::setHomingMethod(int method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_method = method;
}

// False until the first findHome is recorded, then true unless a held run is pending. While
// failing is set it throws, even after an attained run.
bool CFakeHoming::isHomingAttained()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    throwIfFailing();
    return !m_findHomeCalls.empty() && !m_pending;
}

std::vector<int> CFakeHoming::findHomeCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_findHomeCalls;
}

double CFakeHoming::indexSpeed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_indexSpeed;
}

// Read only when a run starts: clearing the hold does not end a run already pending.
void CFakeHoming::setHoldPending(bool hold)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = hold;
}

void CFakeHoming::completeHoming()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = false;
}

bool CFakeHoming::isPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending;
}

void CFakeHoming::setFailing(bool fail)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing = fail;
}

void CFakeHoming::startRun(int method)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Throwing before the record means a failed findHome leaves neither an entry nor a changed
    // pending state.
    throwIfFailing();
    m_findHomeCalls.push_back(method);
    // Without a hold this also ends an earlier pending run, as the flag is overwritten.
    m_pending = m_hold;
}

// Takes no lock itself; the callers already hold m_mutex.
void CFakeHoming::throwIfFailing() const
{
    if (m_failing)
        throw Orx::CDeviceAccessException(kHomingFailed);
}

CFakeAxis::CFakeAxis(const std::string& name, bool withHoming)
    : Orx::IAxisInterface(name, new Orx::IAxisInterfacePrivate(this)),
      Orx::IDeviceInterface(name)
{
    if (withHoming) {
        m_homing = new CFakeHoming;
        // The private part gets a second pointer to the object; m_homing stays the owner.
        d_func()->homingInterface = m_homing;
    }
}

CFakeAxis::~CFakeAxis()
{
    // The base destructors run after this body, so the private part must not keep a pointer to the
    // deleted homing object.
    d_func()->homingInterface = nullptr;
    delete m_homing;
}

void CFakeAxis::setProperties(const boost::property_tree::ptree& properties)
{
    Orx::IDeviceInterface::setProperties(properties);
    Orx::IAxisInterface::setProperties(properties);
}

// The owner is stored at the outermost lock only. After two locks and one unlock the depth is 1
// and the owner still stands. The plain depth counter is touched only while m_accessLock is held.
void CFakeAxis::lockDeviceAccess() const
{
    m_accessLock.lock();
    if (m_lockDepth++ == 0)
        m_lockOwner.store(std::this_thread::get_id());
}

void CFakeAxis::unlockDeviceAccess() const
{
    // The owner is cleared before the mutex is released; afterwards, this store could erase the id
    // of a thread that had just taken the lock.
    if (--m_lockDepth == 0)
        m_lockOwner.store(std::thread::id());
    m_accessLock.unlock();
}

int CFakeAxis::readDevicePositionCounter()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    settle();
    // The drive's counter is 32 bits wide and wraps.
    const auto counts = static_cast<long long>(std::llround(m_counts));
    // Going through the unsigned type keeps the low 32 bits: 2147483648 counts read as
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counts));
}

void CFakeAxis::clearFault()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_fault = false;
    ++m_clearFaultCount;
}

void CFakeAxis::enable()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_enabled = true;
}

void CFakeAxis::disable()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_enabled = false;
}

// Target and velocity wait here for startMotion. Acceleration and deceleration are set as a pair,
// so each case passes the other's present value along unchanged.
void CFakeAxis::setMotionParameter(eMotionParameter parameter, double value)
{
    switch (parameter) {
    case MOTION_TARGET_POSITION:
        m_motionTarget = value;
        break;
    case MOTION_VELOCITY:
        m_motionVelocity = value;
        break;
    case MOTION_ACCELERATION:
        setMotionProfile(value, deceleration());
        break;
    case MOTION_DECELERATION:
        setMotionProfile(acceleration(), value);
        break;
    }
}

// Goes through the public moves, so these commands are recorded just like direct ones, with the
// values last set.
void CFakeAxis::startMotion(eMotionMode mode)
{
    if (mode == MOTION_TO_TARGET)
        moveToPos(m_motionTarget, m_motionVelocity);
    else if (mode == MOTION_ENDLESS)
        moveWithVelocity(m_motionVelocity);
}

void CFakeAxis::moveToPos(double position, double velocity)
{
    const double target = toDevicePosition(position);
    startMove({CAxisCommand::MOVE_TO_POSITION, position, velocity, isLockedByCaller()}, target,
              false);
}

void CFakeAxis::moveDistance(double distance, double velocity)
{
    // A distance converts like a position without the offset.
    const double counts =
        std::floor(siUnits()->toDevicePositionUnit(distance) + 0.5) * adjustPolarity(1.0);
    double start;
    {
        // The distance counts from where the axis stands now, not from the target of a running
        // move. The lock ends with this scope because startMove takes it again.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        settle();
        start = m_counts;
    }
    startMove({CAxisCommand::MOVE_DISTANCE, distance, velocity, isLockedByCaller()},
              start + counts, false);
}

void CFakeAxis::moveWithVelocity(double velocity)
{
    startMove({CAxisCommand::MOVE_WITH_VELOCITY, 0.0, velocity, isLockedByCaller()}, 0.0, true);
}

void CFakeAxis::startMove(CAxisCommand command, double targetCounts, bool endless)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A refused move throws before anything changes: it is not recorded, and a running move goes
    // on.
    if (m_failMoves)
        throw Orx::CDeviceAccessException(kMoveRefused);
    m_commands.push_back(command);
    // Must come before the fields of the old move are overwritten. It brings m_counts up to date
    // and, if the old target was already reached, ends that run at its arrival instead of now.
    settle();
    const Clock::time_point now = Clock::now();
    // A move still running gives way to this one.
    endRun(now);
    // Pushed together with the command so that both lists share one index. Equal start and end
    // give 0 seconds unless endRun later sets the end.
    m_runs.push_back({now, now});
    // An endless move has no target to jump to, so here it is only recorded and the counter stays.
    if (m_motion == INSTANT) {
        if (!endless)
            m_counts = targetCounts;
        m_moving = false;
        return;
    }
    m_startCounts = m_counts;
    m_targetCounts = targetCounts;
    m_endless = endless;
    // For a move to a target the direction comes from the target, so the sign of the velocity does
    // not matter. An endless move keeps its sign.
    const double speed = std::fabs(countsPerSecond(command.velocity));
    if (endless)
        m_countsPerSecond = countsPerSecond(command.velocity);
    else
        m_countsPerSecond = targetCounts >= m_counts ? speed : -speed;
    // While held, the motion clock stands at m_heldSince, so starting there makes the elapsed time
    // zero. Held at 10 s, commanded at 12 s and released at 15 s, the start shifts by 5 s to 15 s.
    m_startTime = m_held ? m_heldSince : now;
    m_moving = endless || targetCounts != m_counts;
    if (m_moving)
        m_runningIndex = m_runs.size() - 1;
}

void CFakeAxis::endRun(Clock::time_point at) const
{
    // A run that has already ended keeps its first end.
    if (m_runningIndex == kNoRun)
        return;
    m_runs[m_runningIndex].end = at;
    m_runningIndex = kNoRun;
}

void CFakeAxis::stopMove()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Fixes the counter at the present position before the motion is switched off; without it the
    // counter would stay at the last look.
    settle();
    endRun(Clock::now());
    m_moving = false;
    ++m_stopCount;
}

double CFakeAxis::actualVelocity()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    settle();
    if (!m_moving)
        return 0.0;
    const Orx::CAxisSiUnits* units = readSiUnits();
    // Reverses countsPerSecond: with 4000 counts per revolution and 1 unit per rpm, 8000 counts
    // per second are 2 revolutions per second, or 120 device units. A held move still reports its
    // commanded velocity.
    const double rps = m_countsPerSecond / units->devPosUnitsPerRevolution();
    return toSiVelocity(rps * 60.0 * units->devVelocityUnitsPerRPM());
}

bool CFakeAxis::isEnabled()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_enabled;
}

bool CFakeAxis::isInFaultState()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_fault;
}

bool CFakeAxis::isStopped()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    settle();
    return !m_moving;
}

// Standing counts as reached, so this is also true after stopMove and before the first move.
bool CFakeAxis::isTargetPosReached()
{
    return isStopped();
}

void CFakeAxis::restorePositionCounter(int counter)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_counterRestorable) {
            settle();
            endRun(Clock::now());
            m_counts = counter;
            m_moving = false;
            return;
        }
    }
    // Called with the mutex released, so base code that calls back into this axis can lock it.
    Orx::IAxisInterface::restorePositionCounter(counter);
}

void CFakeAxis::setCounterRestorable(bool restorable)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_counterRestorable = restorable;
}

// Takes effect at the next move; a clocked move under way runs on.
void CFakeAxis::setMotion(eMotion motion)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_motion = motion;
}

void CFakeAxis::holdMotion(bool hold)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A repeated hold must not move m_heldSince, or the time already held would count as travel.
    if (hold == m_held)
        return;
    settle();
    const Clock::time_point now = Clock::now();
    // On release the start shifts by the length of the hold. A move started at 0 s, held at 2 s
    // and released at 5 s gets start 3 s, so its elapsed time is still 2 s.
    if (hold)
        m_heldSince = now;
    else
        m_startTime += now - m_heldSince;
    m_held = hold;
}

CFakeAxis::Clock::time_point CFakeAxis::motionNow() const
{
    return m_held ? m_heldSince : Clock::now();
}

void CFakeAxis::setRawCounter(std::int32_t raw)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    settle();
    endRun(Clock::now());
    m_counts = raw;
    m_moving = false;
}

void CFakeAxis::setEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_enabled = enabled;
}

void CFakeAxis::setFault(bool fault)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_fault = fault;
}

void CFakeAxis::setFailMoves(bool fail)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_failMoves = fail;
}

std::vector<CAxisCommand> CFakeAxis::commands() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    settle();
    std::vector<CAxisCommand> commands;
    for (std::size_t i = 0; i < m_commands.size(); ++i)
        commands.push_back(timedCommand(i));
    return commands;
}

CAxisCommand CFakeAxis::lastCommand() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_commands.empty())
        throw std::logic_error("The fake axis received no command");
    settle();
    return timedCommand(m_commands.size() - 1);
}

CAxisCommand CFakeAxis::timedCommand(std::size_t index) const
{
    CAxisCommand command = m_commands[index];
    // Uses the real clock, not motionNow, so time spent held counts as running.
    const Clock::time_point end = index == m_runningIndex ? Clock::now() : m_runs[index].end;
    command.ranSeconds = std::chrono::duration<double>(end - m_runs[index].start).count();
    return command;
}

// A running move goes on without a record. Resetting the index keeps endRun from writing into the
// emptied list.
void CFakeAxis::clearCommands()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_commands.clear();
    m_runs.clear();
    m_runningIndex = kNoRun;
}

int CFakeAxis::stopCount() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_stopCount;
}

int CFakeAxis::clearFaultCount() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_clearFaultCount;
}

// Device counts per second: device velocity units are per rpm, so divide by
// the units per rpm and by 60 for revolutions per second.
double CFakeAxis::countsPerSecond(double velocity) const
{
    const Orx::CAxisSiUnits* units = readSiUnits();
    // Polarity goes in first, so the result has the sign in which the counter moves. At 1 unit per
    // rpm and 4000 counts per revolution, 120 units give 8000 counts per second.
    const double deviceVelocity = units->toDeviceVelocityUnit(adjustPolarity(velocity));
    return deviceVelocity / units->devVelocityUnitsPerRPM() / 60.0 *
           units->devPosUnitsPerRevolution();
}

// Works from the fixed start point instead of adding steps, so frequent looks build up no rounding
// error.
void CFakeAxis::settle() const
{
    if (!m_moving)
        return;
    const double seconds = std::chrono::duration<double>(motionNow() - m_startTime).count();
    const double travelled = m_countsPerSecond * seconds;
    if (m_endless) {
        m_counts = m_startCounts + travelled;
        return;
    }
    const double remaining = m_targetCounts - m_startCounts;
    // From 1000 to 0 at -500 counts per second, 3 s give -1500 against -1000 remaining: the
    // counter stops at 0, and the run ends 2 s after the start. At zero speed this is never true,
    // so the division below is not reached.
    if (std::fabs(travelled) >= std::fabs(remaining)) {
        m_counts = m_targetCounts;
        m_moving = false;
        // The target was reached at its own instant, not at this look.
        const std::chrono::duration<double> toTarget(std::fabs(remaining / m_countsPerSecond));
        endRun(m_startTime + std::chrono::duration_cast<Clock::duration>(toTarget));
    } else {
        m_counts = m_startCounts + travelled;
    }
}

} // namespace OrxTest
