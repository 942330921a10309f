/*
 * Moves simulated first-order processes on in ticks and shows their values on simulated inputs. A
 * tick reads the drive, steps the value, updates the hold watch and writes the sensors; run()
 * makes it on the plant's thread, advance() on the caller's. m_mutex guards the states, the stop
 * flag and the failure count, but is released around the device calls of a tick. References into
 * m_states live across those gaps, so the vector must not grow while the thread exists, which
 * addProcess() enforces.
 */
#include "tests/support/SimPlant.h"

#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

namespace OrxTest {

CSimPlant::~CSimPlant()
{
    stop();
}

int CSimPlant::addProcess(SProcess process)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        throw std::logic_error("Processes are added to a plant before it starts");
    const double start = process.ambient;
    m_states.push_back({std::move(process), start, SHoldWatch(), false});
    return static_cast<int>(m_states.size()) - 1;
}

void CSimPlant::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        return;
    for (const SState& state : m_states)
        writeSensors(state);
    // Cleared so that a stopped plant can start again; its processes go on from the values they
    // had.
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void CSimPlant::stop()
{
    {
        // Set under the mutex, so run() cannot miss it between testing the flag and going to
        // sleep. The lock is gone before the join, as run() needs it to leave its wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stopRequested.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

double CSimPlant::value(int process) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states.at(process).y;
}

void CSimPlant::stepByCaller(int process)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states.at(process).steppedByCaller = true;
}

void CSimPlant::advance(int process, std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    SState& state = m_states.at(process);
    if (!state.steppedByCaller)
        throw std::logic_error("Only a process stepped by its caller is advanced");
    if (m_stopping)
        return;
    lock.unlock();
    double drive = 0.0;
    bool failed = !readDrive(state.process, drive);
    lock.lock();
    // The division drops the remainder: 25 ms makes two ticks, 5 ms none. However many of these
    // ticks fail, the call adds one to m_failedTicks.
    for (long long made = 0; made < time.count() / TickMs; ++made)
        failed = !tick(lock, state, drive, TickMs / 1000.0) || failed;
    if (failed)
        ++m_failedTicks;
}

void CSimPlant::watchHold(int process, double target, double band)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SState& state = m_states.at(process);
    SHoldWatch& watch = state.watch;
    watch.watching = true;
    watch.target = target;
    watch.band = band;
    // Lets the very next tick notice that the value crossed the target.
    watch.previous = state.y;
    watch.hold = SHold();
}

CSimPlant::SHold CSimPlant::hold(int process) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_states.at(process).watch.hold;
}

bool CSimPlant::readDrive(const SProcess& process, double& drive)
{
    drive = 0.0;
    try {
        // A process without a drive counts as driven with 0.
        drive = process.drive ? process.drive() : 0.0;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool CSimPlant::tick(std::unique_lock<std::mutex>& lock, SState& state, double drive, double dt)
{
    const SProcess& process = state.process;
    const double target = process.ambient + process.gain * drive;
    // The exponential is exact for a constant drive and cannot overshoot. With dt 0.01 s and a
    // time constant of 0.5 s the factor is about 0.0198, so a value of 20 with target 30 moves to
    // about 20.198.
    state.y += (1.0 - std::exp(-dt / process.timeConstant_s)) * (target - state.y);
    followHold(state, dt);
    // Copied under the lock, because other threads may change the state while the sensors are
    // written.
    const SState snapshot = state;
    lock.unlock();
    bool written = true;
    try {
        writeSensors(snapshot);
    } catch (const std::exception&) {
        written = false;
    }
    lock.lock();
    return written;
}

void CSimPlant::followHold(SState& state, double dt)
{
    SHoldWatch& watch = state.watch;
    if (!watch.watching)
        return;
    SHold& hold = watch.hold;
    // The tick that reaches the target only sets the range; time counts from the next one, so
    // three more ticks give 0.03 s. With target 50 and band 1, a step from 48 to 52 reaches it by
    // crossing.
    if (hold.reached) {
        hold.lowest = std::min(hold.lowest, state.y);
        hold.highest = std::max(hold.highest, state.y);
        hold.heldFor_s += dt;
    } else if (std::fabs(state.y - watch.target) <= watch.band ||
               (watch.previous < watch.target) != (state.y < watch.target)) {
        // A value that comes fast may pass the whole band within one tick:
        // passing the target counts as reaching it.
        hold.reached = true;
        hold.lowest = state.y;
        hold.highest = state.y;
    }
    watch.previous = state.y;
}

int CSimPlant::failedTicks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failedTicks;
}

void CSimPlant::run()
{
    using Clock = std::chrono::steady_clock;
    const double dt = TickMs / 1000.0;
    Clock::time_point next = Clock::now() + std::chrono::milliseconds(TickMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // True only when stopping; a time-out returns false and leads to a tick.
        if (m_stopRequested.wait_until(lock, next, [this] { return m_stopping; }))
            return;
        // If next is 100 ms and now is 127, next moves to 130 and one tick is made, not three.
        const Clock::time_point now = Clock::now();
        // A late tick keeps the grid: the points already passed are skipped.
        while (next <= now)
            next += std::chrono::milliseconds(TickMs);
        for (SState& state : m_states) {
            if (state.steppedByCaller)
                continue;
            // Device calls run without the plant's lock: the loops they wake
            // may take their time, and value() must not wait for them.
            const SProcess& process = state.process;
            lock.unlock();
            double drive = 0.0;
            bool failed = !readDrive(process, drive);
            lock.lock();
            // tick() stands before the || so that it runs even after a failed read, then with
            // drive 0. A tick that fails in both places counts once.
            failed = !tick(lock, state, drive, dt) || failed;
            if (failed)
                ++m_failedTicks;
        }
    }
}

void CSimPlant::writeSensors(const SState& state)
{
    // A device that throws leaves the sensors after it unwritten for this tick.
    for (const SSensor& sensor : state.process.sensors)
        sensor.device->setSimulatedInput(sensor.channel, state.y * sensor.rawPerUnit);
}

CSimPlant::Drive CSimPlant::analogOutput(Orx::CSimAnalogOut* device, unsigned char channel)
{
    return [device, channel] { return device->getSimulatedOutput(channel); };
}

CSimPlant::Drive CSimPlant::digitalOutputBit(Orx::CSimDigitalOut* device, unsigned bit)
{
    // With states 0b0101, bit 2 gives 1.0 and bit 1 gives 0.0.
    return [device, bit] { return (device->outputStates() >> bit) & 1u ? 1.0 : 0.0; };
}

CSimPlant::Drive CSimPlant::signedByPattern(Orx::CSimDigitalOut* device, std::uint32_t negative,
                                            std::uint32_t positive, Drive magnitude)
{
    return [device, negative, positive, magnitude] {
        const std::uint32_t states = device->outputStates();
        // Other set bits do not matter: states 0b101 match the pattern 0b001. A zero pattern would
        // match any states, so it is ruled out; if both patterns match, positive wins.
        if ((states & positive) == positive && positive != 0)
            return magnitude();
        if ((states & negative) == negative && negative != 0)
            return -magnitude();
        return 0.0;
    };
}

} // namespace OrxTest
