// The 2VI service interface and its complex tasks, run on a fake axis: moves
// end at once (or along the clock), sensors are recording channels, drive
// objects are recorded, and the task pauses are counted instead of slept.
#include "orlix/driver/canopen/Pump/Vantis2XLAxisBase.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "parlo/emcy/EmcyMsg.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/LogCapture.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using OrxTest::CAxisCommand;
using Orx::IVantis2XLAxisInterface;

// The 2VI axis shape over the fake axis: service limits and task stops as on
// the real axes, drive objects recorded.
class CFake2XLAxis : public OrxTest::CFakeAxis,
                     public Orx::CVantis2XLAxisBase<OrxTest::CFakeAxis>,
                     public Orx::IObjectDictionaryInterface,
                     public Zub::IEventListener
{
public:
    explicit CFake2XLAxis(const std::string& name) : CFakeAxis(name)
    {
        // The state machine exists from here on but runs no task until connectInterface() has
        // started it.
        initStateMachine();
        // Pauses are recorded and not waited for, which keeps the tasks fast. The hook is called
        // after the lock is released, since it may use the recording getters and the mutex is not
        // recursive.
        setTaskPause([this](unsigned int ms) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pauses.push_back(ms);
            }
            if (onPause)
                onPause();
        });
        // The axis listens to its own events, so deviceEvent() below records what a client would
        // receive.
        setEventListener(this);
        emergencyOccurred().connect([this](const Zub::CEmcyMsg& msg, Orx::IDeviceInterface*) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_emcys.push_back(msg.emergencyErrorCode());
        });
    }
    // Disconnecting leaves a running task, and its exit code calls back into the overrides and
    // recorders of this class. That has to happen here, before the members are gone.
    ~CFake2XLAxis() override { disconnectInterface(); }

    // This is the device that the task state signal hands to its listeners.
    Orx::IDeviceInterface* device() override { return this; }
    void stopMove() override
    {
        // The motion is stopped first and the task second. stopComplexTask() only queues a
        // trigger, so the task itself ends in the next processing pass.
        CFakeAxis::stopMove();
        stopComplexTask();
    }
    void stopQuickly() override
    {
        CFakeAxis::stopQuickly();
        stopComplexTask();
    }
    // Both maxima come from the task base and so change with service mode. The limit of the axis
    // itself stays available through axisMaxPosition().
    double maxPosition() override { return currentMaxPosition(); }
    double maxVelocity() override { return currentMaxVelocity(); }
    // Both bases read the same tree: the axis takes its scaling and normal limits, the service
    // interface its service values and channel names.
    void setProperties(const boost::property_tree::ptree& properties) override
    {
        CFakeAxis::setProperties(properties);
        IVantis2XLAxisInterface::setProperties(properties);
    }
    void moveToPos(double position, double velocity) override
    {
        CFakeAxis::moveToPos(position, velocity);
        // The hook runs after the command is recorded, so it can tell from commands() which move
        // it is reacting to.
        if (onMove)
            onMove();
    }
    void moveDistance(double distance, double velocity) override
    {
        CFakeAxis::moveDistance(distance, velocity);
        if (onMove)
            onMove();
    }
    void resetAbsoluteEncoderPosition() override
    {
        ++encoderPositionResets;
        // Zeroes the counter as well as counting the call, so later positions are measured from
        // the new zero.
        setRawCounter(0);
    }
    void resetAbsoluteEncoderError() override { ++encoderErrorResets; }

    unsigned int readObjDicEntry(void* data, unsigned int size, unsigned short index, unsigned char sub,
                                 bool) override
    {
        // Simulates a drive that does not answer; writes are not affected by this flag.
        if (failReads)
            throw Orx::CDeviceAccessException(1036);
        std::lock_guard<std::mutex> lock(m_mutex);
        // An object that was not written before reads as 0, because the map creates the missing
        // entry. The copy below takes its bytes from a 32-bit value, so size must not exceed 4.
        const std::int32_t value = m_objects[{index, sub}];
        std::memcpy(data, &value, size);
        return size;
    }
    unsigned int writeObjDicEntry(const void* data, unsigned int size, unsigned short index, unsigned char sub,
                                  bool) override
    {
        // Starting from 0 clears the bytes that a shorter write leaves out. They are not
        // sign-extended: a 16-bit -1 is kept as 65535 on a little-endian machine.
        std::int32_t value = 0;
        std::memcpy(&value, data, size);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects[{index, sub}] = value;
        // The map keeps the last value for reading back, while this list keeps order and
        // repetitions.
        m_writes.push_back({index, sub, value});
        return size;
    }
    void setCommState(const Orx::CCommunicationStateRequest&) override {}
    void deviceEvent(int event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }

    struct Write
    {
        unsigned short index;
        unsigned char sub;
        std::int32_t value;
        // Needed to compare whole write lists and to search them with std::find.
        bool operator==(const Write& o) const { return index == o.index && sub == o.sub && value == o.value; }
    };
    // Returns a copy made under the lock, so the caller can go through it while a task keeps
    // recording.
    std::vector<Write> writes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }
    void clearWrites()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writes.clear();
    }
    std::vector<int> emcys() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_emcys;
    }
    std::vector<int> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<unsigned int> pauses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pauses;
    }
    int countMoves(CAxisCommand::eKind kind) const
    {
        int n = 0;
        for (const CAxisCommand& c : commands())
            n += c.kind == kind ? 1 : 0;
        return n;
    }

    // The hooks run on the thread that processes the task and are not locked, so a test sets them
    // before it starts one. An empty hook is skipped.
    std::function<void()> onMove;
    std::function<void()> onPause;
    // Atomic because a task may run on a thread other than the test's.
    std::atomic<bool> failReads{false};
    std::atomic<int> encoderPositionResets{0};
    std::atomic<int> encoderErrorResets{0};

private:
    // Mutable so that the const getters can lock it too.
    mutable std::mutex m_mutex;
    std::map<std::pair<unsigned short, unsigned char>, std::int32_t> m_objects;
    std::vector<Write> m_writes;
    std::vector<int> m_emcys;
    std::vector<int> m_events;
    std::vector<unsigned int> m_pauses;
};

boost::property_tree::ptree axisEntry()
{
    boost::property_tree::ptree e;
    e.put("<xmlattr>.Name", "XL");
    // 200 units per mm (one revolution), positions in mm.
    e.put("PositionUnitsPerRevolution", 200);
    e.put("VelocityUnitsPerRPM", 1);
    e.put("MinPosition", 0);
    e.put("MaxPosition", 100000);
    e.put("MaxVelocity", 600000);
    e.put("MaxAcceleration", 1000000);
    // Given in kN and written to the drive in newtons: 1.5 becomes 1500 and the service value 2.25
    // becomes 2250.
    e.put("ForceSensor.<xmlattr>.Max_kN", 1.5);
    e.put("ForceSensor.<xmlattr>.ServiceMax_kN", 2.25);
    e.put("MaxPosition.<xmlattr>.Service", 150000);
    // Service mode reaches further but moves more slowly: 300000 against the normal 600000.
    e.put("MaxVelocity.<xmlattr>.Service", 300000);
    e.put("ForceSensor.<xmlattr>.Channel", "XLForce");
    e.put("SyringeSensor.<xmlattr>.Channel", "XLSyringe");
    e.put("SafetyOverrideOutput.<xmlattr>.Channel", "XLOverride");
    e.put("CouplingSensor.<xmlattr>.Channel", "XLCoupling");
    e.put("LimitForward.<xmlattr>.Channel", "XLLimitFwd");
    e.put("LimitReverse.<xmlattr>.Channel", "XLLimitRev");
    return e;
}

// Sub 1 holds the minimum and sub 2 the maximum position, in drive units.
const unsigned short kLimits = 0x607D;
const unsigned short kForce = 0x2F00;

class Vantis2XLTask : public OrxTest::CEnvironmentTestBase
{
protected:
    // Leaves the axis configured and enabled but not connected, so that a test can check the state
    // before connect() as well.
    Vantis2XLTask()
    {
        axis.setProperties(axisEntry());
        axis.setEnabled(true);
        ai.setInput(0, 1.0);
    }

    void connect() { axis.connectInterface(); }
    void setCoupling(bool on) { di.setInput(1, on); }
    // Runs the task with up to 100 passes and returns the passes it took.
    int run(unsigned int task)
    {
        // The start is only queued, so the loop makes at least one pass before it looks at the
        // running flag. The cap of 100 lets a task that does not end fail the test and not hang
        // it.
        axis.startComplexTask(task);
        int passes = 0;
        do {
            axis.processComplexTask();
            ++passes;
        } while (axis.isComplexTaskRunning() && passes < 100);
        return passes;
    }

    OrxTest::CFakeAnalogInDevice ai{"XLAI"};
    OrxTest::CFakeDigitalInDevice di{"XLDI"};
    OrxTest::CFakeDigitalOutDevice dout{"XLDO"};
    Orx::CAnalogInChannel force{"XLForce", &ai, 0};
    // The four sensors are bits 0 to 3 of one fake device, which is why tests set input 0 for the
    // syringe, 1 for the coupling and 3 for the reverse limit switch.
    Orx::CDigitalInChannel syringe{"XLSyringe", &di, 0, false};
    Orx::CDigitalInChannel coupling{"XLCoupling", &di, 1, false};
    Orx::CDigitalInChannel limitFwd{"XLLimitFwd", &di, 2, false};
    Orx::CDigitalInChannel limitRev{"XLLimitRev", &di, 3, false};
    Orx::CDigitalOutChannel override_{"XLOverride", &dout, 0, false};
    // Declared last and so destroyed first: its destructor disconnects, and may still use the
    // channels above.
    CFake2XLAxis axis{"XL"};
};

// --- service interface ------------------------------------------------------------

TEST_F(Vantis2XLTask, ServiceModeWritesForceAndLimitsOnceAndRestoresThem)
{
    connect();
    axis.enableServiceMode(true);
    // The second call has to add no writes, since the list below holds exactly one set of three.
    axis.enableServiceMode(true);
    using W = CFake2XLAxis::Write;
    // minDev 0, maxDev 100000, 10 mm = 2000 units.
    EXPECT_EQ((std::vector<W>{{kForce, 1, 2250}, {kLimits, 2, 150000}, {kLimits, 1, -102000}}), axis.writes());
    EXPECT_TRUE(axis.isServiceModeEnabled());
    EXPECT_DOUBLE_EQ(2.25, axis.forceLimit());
    EXPECT_DOUBLE_EQ(750.0, axis.maxPosition());
    // The axis's own limit stays at 100000 / 200 = 500 mm while maxPosition() follows service
    // mode.
    EXPECT_DOUBLE_EQ(500.0, axis.axisMaxPosition());
    EXPECT_DOUBLE_EQ(axis.siUnits()->toVelocityUnit(300000), axis.maxVelocity());
    EXPECT_TRUE(axis.isEnabled());
    axis.clearWrites();
    axis.enableServiceMode(false);
    // Leaving service mode writes the normal values in the same order: force, maximum, minimum.
    EXPECT_EQ((std::vector<W>{{kForce, 1, 1500}, {kLimits, 2, 100000}, {kLimits, 1, 0}}), axis.writes());
    EXPECT_DOUBLE_EQ(500.0, axis.maxPosition());
    EXPECT_DOUBLE_EQ(1.5, axis.forceLimit());
}

TEST_F(Vantis2XLTask, ForceLimitIsTruncatedNewtons)
{
    // 1.2345 kN is 1234.5 N. The fraction is cut off, so the value read back is 1.234 and not
    // 1.2345.
    axis.writeForceLimit(1.2345);
    EXPECT_EQ(1234, axis.writes().back().value);
    EXPECT_DOUBLE_EQ(1.234, axis.readForceLimit());
    // NaN compares false with any bound, so a plain comparison with the limits would let it
    // through.
    EXPECT_THROW(axis.writeForceLimit(std::nan("")), Orx::COutOfRangeException);
}

TEST_F(Vantis2XLTask, RunningFlagTextsCouplingAndUnknownTask)
{
    // Before the state machine runs, the axis reports itself busy, and a query that needs a
    // channel throws.
    EXPECT_TRUE(axis.isComplexTaskRunning());
    EXPECT_THROW(axis.isCouplingSensorActive(), Orx::CDeviceAccessException);
    // Switched on beforehand so that connecting has something to switch off.
    dout.writeOutput(0, true);
    connect();
    EXPECT_FALSE(dout.isOn(0));  // the override switched off
    EXPECT_FALSE(axis.isComplexTaskRunning());
    // An unknown code gives an empty text and no error.
    EXPECT_EQ("", IVantis2XLAxisInterface::complexTaskErrorText(0x5000));
    EXPECT_EQ("Complex task aborted because of active coupling sensor",
              IVantis2XLAxisInterface::complexTaskErrorText(0x6141));
    // Override on and sensor off reads as active.
    axis.enableSafetyOverride(true);
    EXPECT_TRUE(axis.isCouplingSensorActive());
    // The sensor reads active when override and input differ: on and off is active, on and on is
    // not, off and on is active again.
    setCoupling(true);
    EXPECT_FALSE(axis.isCouplingSensorActive());
    axis.enableSafetyOverride(false);
    EXPECT_TRUE(axis.isCouplingSensorActive());
    // Input 3 is the reverse switch. The argument false selects reverse and true forward.
    di.setInput(3, true);
    EXPECT_TRUE(axis.isLimitSwitchActive(false));
    EXPECT_FALSE(axis.isLimitSwitchActive(true));

    // An unknown task number is dropped without an event when started this way, whereas the
    // blocking call reports it by throwing.
    axis.startComplexTask(5);
    axis.processComplexTask();
    EXPECT_FALSE(axis.isComplexTaskRunning());
    EXPECT_TRUE(axis.events().empty());
    EXPECT_THROW(axis.runComplexTask(5), Orx::COutOfRangeException);
}

TEST_F(Vantis2XLTask, ConnectFailsOnAnUnknownChannelBeforeTheOverrideAndTheMachine)
{
    boost::property_tree::ptree entry = axisEntry();
    // One wrong name among otherwise valid channels is enough to make connecting fail.
    entry.put("LimitReverse.<xmlattr>.Channel", "Nothing");
    CFake2XLAxis other("XL2");
    other.setProperties(entry);
    EXPECT_THROW(other.connectInterface(), Orx::CConfigurationException);
    // The failed connect leaves the state machine unstarted, so the axis still reports busy and a
    // blocking run is refused.
    EXPECT_TRUE(other.isComplexTaskRunning());
    EXPECT_THROW(other.runComplexTask(IVantis2XLAxisInterface::FindZero), Orx::CDeviceAccessException);
}

// --- tasks ------------------------------------------------------------------------

TEST_F(Vantis2XLTask, FindZeroRunsToItsEndWithEvents64And65)
{
    connect();
    int started = 0, ended = 0;
    axis.complexTaskStateChanged().connect([&](bool running, Orx::IDeviceInterface* device) {
        EXPECT_EQ(&axis, device);
        (running ? started : ended)++;
    });
    // The drive disables itself at the syringe base.
    axis.onMove = [this] {
        // Acts on the very first command only, the move to the service maximum. Later moves must
        // find the axis enabled.
        if (axis.countMoves(CAxisCommand::MOVE_TO_POSITION) == 1 && axis.commands().size() == 1)
            axis.setEnabled(false);
    };
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::FindZero));
    EXPECT_FALSE(axis.isComplexTaskRunning());
    // Event 64 marks the start of a task and 65 its end.
    EXPECT_EQ((std::vector<int>{64, 65}), axis.events());
    EXPECT_EQ(1, started);
    EXPECT_EQ(1, ended);
    EXPECT_TRUE(axis.emcys().empty());
    EXPECT_EQ(1, axis.encoderPositionResets);
    // To the service maximum, then 5 mm back.
    const std::vector<CAxisCommand> moves = axis.commands();
    ASSERT_EQ(2u, moves.size());
    // 750 mm lies beyond the normal maximum of 500 mm, so service mode was on during this move.
    EXPECT_DOUBLE_EQ(750.0, moves[0].value);
    EXPECT_DOUBLE_EQ(-5.0, moves[1].value);
    EXPECT_DOUBLE_EQ(0.5, moves[1].velocity);
    EXPECT_FALSE(axis.isServiceModeEnabled());
    // The hook had disabled the axis, so the task must have enabled it again.
    EXPECT_TRUE(axis.isEnabled());
}

TEST_F(Vantis2XLTask, FindZeroWithTheAxisStillEnabledEndsWithEmcy6142)
{
    connect();
    OrxTest::CLogCapture log("Vantis2XLStateMachineLogger");
    // No hook disables the axis here, so the check after the move to the syringe base fails. The
    // blocking call returns the emergency code.
    EXPECT_EQ(0x6142, axis.runComplexTask(IVantis2XLAxisInterface::FindZero));
    EXPECT_EQ((std::vector<int>{0x6142}), axis.emcys());
    EXPECT_EQ(1, log.count("Finishing FindZeroState of axis XL - axis is enabled but should be disabled after quick stop."));
    // A failed search leaves the encoder's zero where it was.
    EXPECT_EQ(0, axis.encoderPositionResets);
}

TEST_F(Vantis2XLTask, CouplingActiveAtTheStartEndsTheTaskInOnePassWithEmcy6141)
{
    connect();
    // The override is off after connecting, so an input that is on reads as an active coupling.
    setCoupling(true);
    OrxTest::CLogCapture log("Vantis2XLStateMachineLogger");
    EXPECT_EQ(1, run(IVantis2XLAxisInterface::FindZero));
    EXPECT_EQ((std::vector<int>{0x6141}), axis.emcys());
    EXPECT_EQ(1, log.count("Finishing FindZero of axis XL - coupling sensor is active."));
    // The base entry still entered FindingSyringeBase and started its move;
    // the exit stopped it.
    EXPECT_EQ(1, axis.countMoves(CAxisCommand::MOVE_TO_POSITION));
    EXPECT_GE(axis.stopCount(), 1);

    // The moves are cleared but the emergency codes are not, hence two codes below and the move
    // count of the second task alone.
    axis.clearCommands();
    EXPECT_EQ(1, run(IVantis2XLAxisInterface::InitEncoder));
    EXPECT_EQ((std::vector<int>{0x6141, 0x6141}), axis.emcys());
    // This task opens with a relative move toward the limit switch, where FindZero opens with an
    // absolute one.
    EXPECT_EQ(1, axis.countMoves(CAxisCommand::MOVE_DISTANCE));
}

TEST_F(Vantis2XLTask, ResetCouplingWithInactiveSensorMovesNothing)
{
    connect();
    // Disabled first, so that the check at the end shows the task itself enabling the axis.
    axis.setEnabled(false);
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::ResetCoupling));
    EXPECT_TRUE(axis.commands().empty());
    EXPECT_TRUE(axis.emcys().empty());
    EXPECT_FALSE(dout.isOn(0));
    EXPECT_TRUE(axis.isEnabled());
    // Its exit pauses 500 ms.
    const std::vector<unsigned int> pauses = axis.pauses();
    EXPECT_NE(pauses.end(), std::find(pauses.begin(), pauses.end(), 500u));
}

TEST_F(Vantis2XLTask, ResetCouplingThatNeverClearsStopsAfterTwelveUnlockMoves)
{
    connect();
    // With the override off, the input being on reads as active, so the task has work to do. Once
    // the task turns the override on, the hook below keeps the reading active by switching the
    // input off.
    setCoupling(true);
    // With the override on, the coupling reads active while its input is off.
    axis.onPause = [this] { setCoupling(false); };
    // Giving up after the last unlock move counts as a normal end: the result is 0 and no
    // emergency is raised.
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::ResetCoupling));
    EXPECT_TRUE(axis.emcys().empty());
    // One move toward the minimum, then twelve 2000-unit unlock moves.
    EXPECT_EQ(1, axis.countMoves(CAxisCommand::MOVE_TO_POSITION));
    EXPECT_EQ(12, axis.countMoves(CAxisCommand::MOVE_DISTANCE));
    // 2000 units are 10 mm, and the sign points toward the minimum. Twelve such moves make 120 mm.
    EXPECT_DOUBLE_EQ(-10.0, axis.lastCommand().value);
    EXPECT_FALSE(dout.isOn(0));
    // The service force limit during the task, the saved one restored after.
    EXPECT_EQ(2250, axis.writes().front().value);
    // The saved limit was 0, because nothing had written the force object before the task and an
    // unwritten object reads 0 here.
    EXPECT_EQ(0, axis.writes().back().value);
}

TEST_F(Vantis2XLTask, MountPositionAndPullSyringeEndAtTheirLimits)
{
    connect();
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::MoveToMountPosition));
    EXPECT_DOUBLE_EQ(750.0, axis.actualPosition());
    EXPECT_FALSE(axis.isServiceModeEnabled());
    // Starts from the 750 mm reached by the first task, so arriving at 0 shows a full move to the
    // minimum.
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::PullSyringe));
    EXPECT_DOUBLE_EQ(0.0, axis.actualPosition());
    // The record runs on over both tasks, one pair of events for each.
    EXPECT_EQ((std::vector<int>{64, 65, 64, 65}), axis.events());
}

TEST_F(Vantis2XLTask, InitEncoderRunsToItsEndAndSkipsTheOffsetBelowTheMaximum)
{
    connect();
    di.setInput(3, true);  // the reverse limit switch
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::InitEncoder));
    EXPECT_EQ(1, axis.encoderErrorResets);
    EXPECT_EQ(1, axis.encoderPositionResets);
    // Back by twice the service range, then forward by |minimum|; no offset.
    ASSERT_EQ(2u, axis.commands().size());
    // The service maximum is 750 mm, so twice the range backward is -1500 mm.
    EXPECT_DOUBLE_EQ(-1500.0, axis.commands()[0].value);
    const auto writes = axis.writes();
    // The position limits are opened wide in both directions for the search, since the move
    // reaches far beyond the normal range.
    EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), CFake2XLAxis::Write{kLimits, 1, -1000000000}));
    EXPECT_NE(writes.end(), std::find(writes.begin(), writes.end(), CFake2XLAxis::Write{kLimits, 2, 1000000000}));
    // The normal limits again at the end.
    EXPECT_EQ((CFake2XLAxis::Write{kLimits, 1, 0}), writes.back());
    EXPECT_TRUE(axis.emcys().empty());
}

TEST_F(Vantis2XLTask, InitEncoderWithoutLimitSwitchEndsWithEmcy6142)
{
    connect();
    OrxTest::CLogCapture log("Vantis2XLStateMachineLogger");
    // The reverse limit input stays off, so the search move ends without having met the switch.
    EXPECT_EQ(0x6142, axis.runComplexTask(IVantis2XLAxisInterface::InitEncoder));
    EXPECT_EQ(1, log.count("Finishing InitEncoderState of axis XL - limit switch should be active but is not"));
}

TEST_F(Vantis2XLTask, InitEncoderWithTheSyringeDetectedGoesStraightToFindingZero)
{
    connect();
    // The syringe sensor is on, which makes the task skip the search for the limit switch.
    di.setInput(0, true);
    axis.onMove = [this] {
        // Plays the drive that disables itself at the syringe base, on the first move only, as the
        // zero search expects.
        if (axis.commands().size() == 1)
            axis.setEnabled(false);
    };
    EXPECT_EQ(0, axis.runComplexTask(IVantis2XLAxisInterface::InitEncoder));
    // No move toward the limit switch: the service maximum, then 5 mm back.
    ASSERT_EQ(2u, axis.commands().size());
    EXPECT_EQ(CAxisCommand::MOVE_TO_POSITION, axis.commands()[0].kind);
    EXPECT_DOUBLE_EQ(750.0, axis.commands()[0].value);
    // The zero is set by the search for the syringe base, so this path resets the position once
    // too.
    EXPECT_EQ(1, axis.encoderPositionResets);
    EXPECT_FALSE(axis.isServiceModeEnabled());
}

TEST_F(Vantis2XLTask, AStopEndsATaskAtTheNextPassAndIsDiscardedWhenIdle)
{
    connect();
    // Clocked moves take time, so the task is still under way after two passes. Instant moves
    // would have let it end before the stop.
    axis.setMotion(OrxTest::CFakeAxis::CLOCKED);
    axis.startComplexTask(IVantis2XLAxisInterface::MoveToMountPosition);
    axis.processComplexTask();
    axis.processComplexTask();
    EXPECT_TRUE(axis.isComplexTaskRunning());
    // The stop moves the task nowhere by itself: the running flag falls in the pass that follows.
    axis.stopMove();
    axis.processComplexTask();
    EXPECT_FALSE(axis.isComplexTaskRunning());
    EXPECT_FALSE(axis.isServiceModeEnabled());
    EXPECT_EQ((std::vector<int>{64, 65}), axis.events());
    // Idle: the stop is discarded, a later start still runs.
    axis.stopMove();
    axis.setMotion(OrxTest::CFakeAxis::INSTANT);
    // The first pass starts the move and the second finds it finished. A leftover stop would have
    // kept the move from ending this way.
    EXPECT_EQ(2, run(IVantis2XLAxisInterface::MoveToMountPosition));
}

TEST_F(Vantis2XLTask, AStopFromAnotherThreadEndsABlockingRun)
{
    connect();
    axis.setMotion(OrxTest::CFakeAxis::CLOCKED);
    std::atomic<bool> done{false};
    std::thread runner([&] {
        axis.runComplexTask(IVantis2XLAxisInterface::MoveToMountPosition);
        done = true;
    });
    // A stop that arrives while the axis is idle is discarded, so the stops begin after the task
    // is seen running.
    while (!axis.isComplexTaskRunning())
        std::this_thread::yield();
    // The stop is repeated until the blocking call returns, which also has two threads use the
    // trigger queue and the service data at the same time.
    while (!done)
    {
        axis.stopMove();
        (void)axis.forceLimit();
        std::this_thread::yield();
    }
    // The runner refers to local variables of this test, so it must have ended before they go out
    // of scope.
    runner.join();
    EXPECT_FALSE(axis.isComplexTaskRunning());
}

TEST_F(Vantis2XLTask, ExceptionInATaskQueuesProcessingErrorWithEmcy6140)
{
    connect();
    // Makes the moves throw, so the exception arises inside the task and has to be caught by the
    // state machine.
    axis.setFailMoves(true);
    OrxTest::CLogCapture log("Vantis2XLStateMachineLogger");
    EXPECT_EQ(0x6140, axis.runComplexTask(IVantis2XLAxisInterface::PullSyringe));
    EXPECT_EQ(1, log.count("Statemachine exception catched in state PullSyringe"));
    EXPECT_EQ(1, log.countContaining("The following exception occurred: "));
    // The failed task still reports both start and end, so a listener is not left waiting.
    EXPECT_EQ((std::vector<int>{64, 65}), axis.events());
    EXPECT_FALSE(axis.isServiceModeEnabled());
}

TEST_F(Vantis2XLTask, ExceptionInTheEntryOfACompositeStateStillEntersItsInitialSubstate)
{
    connect();
    // Saving the force limit fails first thing in the entry code.
    axis.failReads = true;
    // An active coupling keeps the task from ending early as having nothing to do.
    setCoupling(true);
    OrxTest::CLogCapture log("Vantis2XLStateMachineLogger");
    EXPECT_EQ(0x6140, axis.runComplexTask(IVantis2XLAxisInterface::ResetCoupling));
    EXPECT_EQ(1, log.count("Statemachine exception catched in state ResettingCoupling"));
    EXPECT_FALSE(axis.isComplexTaskRunning());
    // RemovingTension was entered all the same and started its move.
    EXPECT_EQ(1, axis.countMoves(CAxisCommand::MOVE_TO_POSITION));
    EXPECT_EQ((std::vector<int>{0x6140}), axis.emcys());
}

TEST_F(Vantis2XLTask, TheQueueHolds64TriggersAndStaleStopsAreDiscarded)
{
    connect();
    // 64 stops fill the queue, so the start that follows finds no room and is lost. The pass then
    // discards the stops, and no move is made.
    for (int i = 0; i < 64; ++i)
        axis.stopComplexTask();
    axis.startComplexTask(IVantis2XLAxisInterface::MoveToMountPosition);
    axis.processComplexTask();
    EXPECT_FALSE(axis.isComplexTaskRunning());
    EXPECT_TRUE(axis.commands().empty());

    // Ten stops leave room for the start as the eleventh trigger. One pass throws the stale stops
    // away and still enters the task.
    for (int i = 0; i < 10; ++i)
        axis.stopComplexTask();
    axis.startComplexTask(IVantis2XLAxisInterface::MoveToMountPosition);
    axis.processComplexTask();
    EXPECT_EQ(1, axis.countMoves(CAxisCommand::MOVE_TO_POSITION));
}

TEST_F(Vantis2XLTask, DisconnectExitsARunningTask)
{
    connect();
    axis.setMotion(OrxTest::CFakeAxis::CLOCKED);
    axis.startComplexTask(IVantis2XLAxisInterface::MoveToMountPosition);
    axis.processComplexTask();
    // Disconnecting runs the exit code of the task at once: the end event and the return from
    // service mode come without another pass.
    axis.disconnectInterface();
    EXPECT_EQ((std::vector<int>{64, 65}), axis.events());
    EXPECT_FALSE(axis.isServiceModeEnabled());
}

} // namespace
