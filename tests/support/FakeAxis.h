// A fake axis driver for exact checks of everything built on an axis: an
// IAxisInterface that is also a device (with a recursive access lock) and a
// device I/O interface. It records what is commanded, lets a test set its
// raw counter, enabled and fault state, and moves either at once or along
// the steady clock at the commanded velocity.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IHomingInterface.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace OrxTest {

// One command as the axis received it, in the axis's client units.
struct CAxisCommand
{
    enum eKind
    {
        MOVE_TO_POSITION,
        MOVE_DISTANCE,
        MOVE_WITH_VELOCITY,
    };
    eKind kind;
    double value;     // position, distance, or unused (0) for a velocity move
    double velocity;
    bool underDeviceLock;  // the commanding thread held the device lock
    // Seconds the move ran along the steady clock (CLOCKED motion): until it
    // was stopped, reached its target or gave way to another; up to now while
    // it runs. 0 for INSTANT motion. Filled in by commands() and lastCommand().
    double ranSeconds = 0.0;
};

// Records the homing calls it receives. A homing run completes at findHome,
// or, while held, stays pending until the test completes it. Safe to call
// from several threads (a timer thread homing, the test watching).
class CFakeHoming : public Orx::IHomingInterface
{
public:
    void setHomingSwitchSpeed(double speed) override;
    double getHomingSwitchSpeed() override;
    void setHomingIndexSpeed(double speed) override;
    void setHomingOffset(double offset) override;
    double getHomingOffset() override;
    void findHome(int method) override;
    void findHome() override;
    void setHomingMethod(int method) override;
    // Once homed, until the next findHome of a held run.
    bool isHomingAttained() override;

    // The method of every findHome call, in order.
    std::vector<int> findHomeCalls() const;
    double indexSpeed() const;

    // While held, findHome starts a run that stays pending (not attained).
    void setHoldPending(bool hold);
    // Ends a pending run attained.
    void completeHoming();
    bool isPending() const;
    // While set, findHome and isHomingAttained throw CDeviceAccessException 5.
    void setFailing(bool fail);

private:
    void startRun(int method);
    void throwIfFailing() const;

    mutable std::mutex m_mutex;
    double m_switchSpeed = 0.0;
    double m_indexSpeed = 0.0;
    double m_offset = 0.0;
    int m_method = 0;
    bool m_hold = false;
    bool m_pending = false;
    bool m_failing = false;
    std::vector<int> m_findHomeCalls;
};

class CFakeAxis : public Orx::IAxisInterface,
                  public Orx::IDeviceInterface,
                  public Orx::IDeviceIoInterface
{
public:
    enum eMotion
    {
        INSTANT,  // a move ends the moment it is commanded
        CLOCKED,  // a move runs along the steady clock at its velocity
    };

    explicit CFakeAxis(const std::string& name, bool withHoming = false);
    ~CFakeAxis() override;

    // Reads the device keys and then the axis keys.
    void setProperties(const boost::property_tree::ptree& properties) override;

    // Device part.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // Whether the calling thread holds the device-access lock.
    bool isLockedByCaller() const { return m_lockOwner.load() == std::this_thread::get_id(); }
    void connectToDevice() override {}
    // What setLastDevErr set, 0 at first.
    std::uint32_t readLastDevErr() override { return m_lastDevErr.load(); }
    std::string getDevErrMsg(std::uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    // Axis part.
    int readDevicePositionCounter() override;
    Orx::IDeviceInterface* device() override { return this; }
    void clearFault() override;
    void enable() override;
    void disable() override;
    void setMotionParameter(eMotionParameter parameter, double value) override;
    void startMotion(eMotionMode mode) override;
    void moveToPos(double position, double velocity) override;
    void moveDistance(double distance, double velocity) override;
    void moveWithVelocity(double velocity) override;
    void stopMove() override;
    double actualVelocity() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    bool isStopped() override;
    bool isTargetPosReached() override;
    // Sets the raw counter when setCounterRestorable(true) was called; the
    // base refusal (CUnsupportedOperation) otherwise.
    void restorePositionCounter(int counter) override;

    // Test controls.
    void setMotion(eMotion motion);
    // While held, a clocked move stands where it is, as if its clock stood
    // still, and goes on from there on release; a move commanded meanwhile
    // waits at its start. It still counts as moving (and ranSeconds as
    // running).
    void holdMotion(bool hold);
    // Sets the raw 32-bit counter and ends any move.
    void setRawCounter(std::int32_t raw);
    void setEnabled(bool enabled);
    void setFault(bool fault);
    // While set, every move throws CDeviceAccessException 1 and moves nothing.
    void setFailMoves(bool fail);
    void setCounterRestorable(bool restorable);
    void setLastDevErr(std::uint32_t code) { m_lastDevErr.store(code); }
    // Lets a test put something in the private part (minimum velocities).
    Orx::IAxisInterfacePrivate* privatePart() { return d_func(); }
    // Exposes the protected range check.
    void checkVelocity(double velocity, double minimum, double maximum)
    {
        throwIfVelocityOutOfRange(velocity, minimum, maximum);
    }

    // What was commanded, each with the time it ran.
    std::vector<CAxisCommand> commands() const;
    CAxisCommand lastCommand() const;  // throws std::logic_error when none
    void clearCommands();
    int stopCount() const;
    int clearFaultCount() const;
    CFakeHoming* homing() { return m_homing; }

private:
    using Clock = std::chrono::steady_clock;

    // Device counts per second of a client velocity.
    double countsPerSecond(double velocity) const;
    // Advances the counter to now; called under m_stateMutex.
    void settle() const;
    // Now on the clock of the motion, which stands while it is held.
    Clock::time_point motionNow() const;
    void startMove(CAxisCommand command, double targetCounts, bool endless);
    // The command with the time its move ran; called under m_stateMutex,
    // after settle().
    CAxisCommand timedCommand(std::size_t index) const;
    // Ends the record of the running move at the given instant; called under
    // m_stateMutex.
    void endRun(Clock::time_point at) const;

    mutable std::recursive_mutex m_accessLock;
    // Written only by the holder of m_accessLock.
    mutable std::atomic<std::thread::id> m_lockOwner{};
    mutable int m_lockDepth = 0;
    mutable std::mutex m_stateMutex;
    CFakeHoming* m_homing = nullptr;  // owned
    eMotion m_motion = INSTANT;
    bool m_enabled = false;
    bool m_fault = false;
    bool m_failMoves = false;
    bool m_counterRestorable = false;
    std::atomic<std::uint32_t> m_lastDevErr{0};
    int m_stopCount = 0;
    int m_clearFaultCount = 0;
    double m_motionTarget = 0.0;
    double m_motionVelocity = 0.0;
    std::vector<CAxisCommand> m_commands;
    // When the move of each command began and ended, by index of m_commands.
    struct CRun
    {
        Clock::time_point start;
        mutable Clock::time_point end;
    };
    std::vector<CRun> m_runs;
    static constexpr std::size_t kNoRun = static_cast<std::size_t>(-1);
    // Index of the running move in m_runs; none while standing, or once the
    // record was cleared.
    mutable std::size_t m_runningIndex = kNoRun;

    // Motion state, in device counts.
    mutable double m_counts = 0.0;
    mutable bool m_moving = false;
    bool m_endless = false;
    double m_startCounts = 0.0;
    double m_targetCounts = 0.0;
    double m_countsPerSecond = 0.0;  // signed
    Clock::time_point m_startTime;   // on the clock of the motion
    bool m_held = false;
    Clock::time_point m_heldSince;
};

} // namespace OrxTest
