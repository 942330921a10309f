// A simulated process plant for end-to-end tests of control loops on the
// simulated devices. Each process is first order:
//     y += (1 - e^(-dt/T)) * (ambient + gain * drive - y)
// computed on the plant's own thread on a 10 ms grid, with dt = 10 ms for
// every tick made: a late tick skips the grid points it missed, and the
// plant's time skips them too, as a loop skips the cycles it missed. So a
// process stalled for a while resumes where it stopped, instead of letting
// its plant run on for the whole stall with a drive that no loop updated
// meanwhile. Each tick reads the
// drive of every process through a callable (an analog output, a bit of a
// digital output, a direction pattern times a magnitude) and writes y to
// simulated analog inputs; the input's channel event then reaches the loop.
//
// A stall is still not quite neutral for a loop: on waking, the loop runs
// its overdue cycle at once, against a single tick of the plant, and a
// machine that stalls often packs its cycles closer together in plant time.
// A test that bounds a loop's value closely steps the process with the loop
// instead (stepByCaller, advance): every cycle then meets the same plant
// time, however the test process is stalled.
//
// The plant reads and writes devices of the environment: start it after the
// environment is connected and stop (or destroy) it before the devices go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Orx {
class CSimAnalogIn;
class CSimAnalogOut;
class CSimDigitalOut;
} // namespace Orx

namespace OrxTest {

class CSimPlant
{
public:
    using Drive = std::function<double()>;

    // A simulated input that shows a process value: raw = y * rawPerUnit
    // (a channel scaled 0.1 needs 10).
    struct SSensor
    {
        Orx::CSimAnalogIn* device;
        unsigned char channel;
        double rawPerUnit;
    };

    struct SProcess
    {
        double ambient = 20.0;
        double gain = 1.0;
        double timeConstant_s = 0.5;
        Drive drive;
        std::vector<SSensor> sensors;
    };

    // The range that a process's value keeps from the first tick on which it
    // came within the band of a target or passed it, and the plant time since
    // that tick.
    // Taken on every tick, so no peak between two readings goes unseen; and
    // as the plant's time stands while the process stalls, a stall neither
    // stretches nor shortens the span.
    struct SHold
    {
        bool reached = false;
        double lowest = 0.0;
        double highest = 0.0;
        double heldFor_s = 0.0;
    };

    static constexpr int TickMs = 10;

    CSimPlant() = default;
    // Stops the thread.
    ~CSimPlant();
    CSimPlant(const CSimPlant&) = delete;
    CSimPlant& operator=(const CSimPlant&) = delete;

    // Before start() (std::logic_error after); the process starts at its
    // ambient value. Returns its index.
    int addProcess(SProcess process);
    // Writes every process's start value to its sensors, then runs the thread.
    void start();
    // Ends the thread through its condition and joins it; nothing when stopped.
    void stop();

    double value(int process) const;
    // Takes the process off the plant's own ticks: from now on it moves only
    // by advance().
    void stepByCaller(int process);
    // Moves a process that stepByCaller() took off the ticks on by the given
    // time in whole ticks, with the drive it has now, writing its sensors
    // after every tick as the plant's own ticks do. Not on the plant's
    // thread; nothing once the plant is stopped.
    void advance(int process, std::chrono::milliseconds time);
    // Watches the process's value from the next tick on, anew.
    void watchHold(int process, double target, double band);
    SHold hold(int process) const;
    // Ticks in which a device call threw (the tick goes on with the next
    // process), so a test can insist on none.
    int failedTicks() const;

    // Drives.
    static Drive analogOutput(Orx::CSimAnalogOut* device, unsigned char channel);
    static Drive digitalOutputBit(Orx::CSimDigitalOut* device, unsigned bit);
    // +magnitude while the positive bits are set, -magnitude while the
    // negative ones are, 0 otherwise.
    static Drive signedByPattern(Orx::CSimDigitalOut* device, std::uint32_t negative,
                                 std::uint32_t positive, Drive magnitude);

private:
    struct SHoldWatch
    {
        bool watching = false;
        double target = 0.0;
        double band = 0.0;
        double previous = 0.0;   // the value at the tick before
        SHold hold;
    };

    struct SState
    {
        SProcess process;
        double y;
        SHoldWatch watch;
        bool steppedByCaller = false;
    };

    void run();
    // The process's drive, read without the plant's lock; false (and 0)
    // when the device call threw.
    static bool readDrive(const SProcess& process, double& drive);
    // Called and returns with lock (on m_mutex) held: one tick of dt with
    // the given drive, then the sensors written without the lock; false when
    // a device call threw.
    bool tick(std::unique_lock<std::mutex>& lock, SState& state, double drive, double dt);
    // Takes the tick's value into the process's hold watch; under m_mutex.
    static void followHold(SState& state, double dt);
    void writeSensors(const SState& state);

    mutable std::mutex m_mutex;
    std::condition_variable m_stopRequested;
    bool m_stopping = false;
    std::vector<SState> m_states;
    int m_failedTicks = 0;
    std::thread m_thread;
};

} // namespace OrxTest
