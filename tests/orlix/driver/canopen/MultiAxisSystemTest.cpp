// The multi-axis system over fake axes: homing level by level on its state
// timer, XY moves and their speed factor, stop, the last device error, and
// the timer's handling of failures and of stops that race a tick.
#include "orlix/common/Exceptions.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/driver/canopen/AxisSystem/MultiAxisSystem.h"
#include "tests/orlix/driver/canopen/AxisSystemTestSupport.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using AxisSystemTest::entry;
using AxisSystemTest::errorCodeOf;
using AxisSystemTest::makeAxis;
using Orx::CMultiAxisSystem;
using OrxTest::CFakeAxis;
using OrxTest::waitFor;

// A deadline for waits on the state timer, long enough that a slow machine does not fail a test.
const std::chrono::milliseconds kLong(10000);

class MultiAxisSystemTest : public ::testing::Test
{
protected:
    // Axes A, B, C with the given homing priorities; homing held pending.
    void build(const std::vector<int>& priorities, bool hold = true)
    {
        // One name for each possible axis, so a test may pass at most three priorities.
        const char* names[] = {"A", "B", "C"};
        std::string list;
        for (std::size_t i = 0; i < priorities.size(); ++i) {
            // The axes are created before the system, because setProperties looks them up by the
            // Device name in the list. Priorities {1, 1, 0} give A and B level 1 and C level 0.
            axes.push_back(makeAxis(names[i], "<HomingPriority>" + std::to_string(priorities[i]) + "</HomingPriority>"));
            axes.back()->homing()->setHoldPending(hold);
            list += std::string("<Axis Device=\"") + names[i] + "\"/>";
        }
        system = std::make_unique<CMultiAxisSystem>("MAS");
        system->setProperties(entry("<AxisList>" + list + "</AxisList>"));
    }

    std::size_t homeCalls(int axis) const { return axes[axis]->homing()->findHomeCalls().size(); }

    // Waits for a message logged by the timer. Lines from earlier in the test count too, so a test
    // that waits for the same text twice must clear the trace in between.
    bool logged(const std::string& text) const
    {
        return waitFor([&] { return trace.count(text) > 0; }, kLong);
    }

    OrxTest::CLogCapture trace{"DeviceLogger"};
    std::vector<std::unique_ptr<CFakeAxis>> axes;
    // Declared last so that it is destroyed first, while the axes it works on and the log capture
    // still exist.
    std::unique_ptr<CMultiAxisSystem> system;
};

TEST_F(MultiAxisSystemTest, ConfigurationSetsMillimetresAndRegistersTheSystem)
{
    build({0, 0, 0});
    EXPECT_EQ(3, system->axisNumber());
    EXPECT_EQ(axes[2].get(), system->axisAt(2));
    EXPECT_THROW(system->axisAt(3), std::out_of_range);
    EXPECT_THROW(system->axisAt(-1), std::out_of_range);
    // The name server holds IAxisSystem pointers. The cast makes both sides the same base pointer,
    // whose address may differ from that of the whole object.
    EXPECT_EQ(static_cast<Orx::IAxisSystem*>(system.get()), Orx::IAxisSystem::NameServer.lookup("MAS"));
    EXPECT_EQ(system.get(), system->device());
    // 1000 counts a millimetre: positions in mm, velocities in mm/s.
    system->moveToPositionXY(Orx::CPoint(2.5, -1.0), 0.5);
    // 2.5 mm times 1000 counts is 2500, and -1 mm is -1000. The factor 0.5 gives 5 mm/s, half of
    // the axis's maximum of 10.
    EXPECT_EQ(2500, axes[0]->readDevicePositionCounter());
    EXPECT_EQ(-1000, axes[1]->readDevicePositionCounter());
    EXPECT_DOUBLE_EQ(5.0, axes[0]->lastCommand().velocity);
    EXPECT_TRUE(axes[0]->lastCommand().underDeviceLock);
    const Orx::CPoint at = system->actualPositionXY();
    EXPECT_DOUBLE_EQ(2.5, at.x());
    EXPECT_DOUBLE_EQ(-1.0, at.y());
}

TEST_F(MultiAxisSystemTest, BadConfigurationsFailClearly)
{
    auto a = makeAxis("A");
    CMultiAxisSystem missingList("M1");
    EXPECT_THROW(missingList.setProperties(entry("")), boost::property_tree::ptree_bad_path);
    CMultiAxisSystem noDevice("M2");
    EXPECT_THROW(noDevice.setProperties(entry("<AxisList><Axis/></AxisList>")), boost::property_tree::ptree_bad_path);
    CMultiAxisSystem unknown("M3");
    EXPECT_THROW(unknown.setProperties(entry("<AxisList><Axis Device=\"Nope\"/></AxisList>")),
                 Orx::CConfigurationException);
    CMultiAxisSystem empty("M4");
    // An empty list makes setProperties throw, yet the object remains and has no axis. The calls
    // below use it in that state.
    EXPECT_THROW(empty.setProperties(entry("<AxisList/>")), std::out_of_range);
    // Before configuration the calls forwarded to axis 0 fail clearly.
    for (auto* call : {+[](CMultiAxisSystem& s) { s.lockDeviceAccess(); },
                       +[](CMultiAxisSystem& s) { s.getDevErrMsg(1); },
                       +[](CMultiAxisSystem& s) { s.getObjectDictionaryInterface(); },
                       +[](CMultiAxisSystem& s) { s.findHome(); }}) {
        // Written out instead of using errorCodeOf because the message is checked as well: it must
        // name the system, M4.
        try {
            call(empty);
            ADD_FAILURE() << "no exception";
        } catch (const Orx::CDeviceAccessException& e) {
            EXPECT_EQ(517, e.getErrorCode());
            EXPECT_NE(std::string(e.what()).find("M4"), std::string::npos) << e.what();
        }
    }
    // Unlike the forwarded calls, this one does not need an axis: with none to ask, the answer is
    // 0.
    EXPECT_EQ(0u, empty.readLastDevErr());
    // One axis: no XY move.
    CMultiAxisSystem single("M5");
    // A single axis is a valid configuration. Only the XY calls need a second one, and they throw
    // when they reach for it.
    single.setProperties(entry("<AxisList><Axis Device=\"A\"/></AxisList>"));
    EXPECT_THROW(single.moveToPositionXY(Orx::CPoint(1, 1), 1.0), std::out_of_range);
    EXPECT_THROW(single.actualPositionXY(), std::out_of_range);
}

TEST_F(MultiAxisSystemTest, PrioritiesHomeLevelByLevelOneCompletionPerTick)
{
    // Higher levels go first: A and B at level 1 start together, and C at level 0 waits for both.
    build({1, 1, 0});
    system->findHome();
    ASSERT_TRUE(logged("Activate state: STATE_WAITING_AXES_HOMNIG_ATTAINED"));
    EXPECT_EQ(1u, homeCalls(0));
    EXPECT_EQ(1u, homeCalls(1));
    EXPECT_EQ(0u, homeCalls(2));

    axes[0]->homing()->completeHoming();
    // HomingIndex counts the axes that are done and StartHomingIndex those that were started.
    // After A they are 1 and 2, so the level is still open and C must not start.
    ASSERT_TRUE(logged("HomingIndex < StartHomingIndex"));
    EXPECT_EQ(0u, homeCalls(2));
    axes[1]->homing()->completeHoming();
    ASSERT_TRUE(logged("PriorityLevel 0 homing C"));
    EXPECT_FALSE(system->isHomingAttained());
    axes[2]->homing()->completeHoming();
    ASSERT_TRUE(waitFor([&] { return system->isHomingAttained(); }, kLong));
    EXPECT_EQ(CMultiAxisSystem::STATE_IDLE, system->state());

    // The whole trace is compared, so order and number of lines both matter. A state is logged
    // when it is activated and not on each tick, so the time spent waiting for an axis does not
    // change the list.
    const std::vector<std::string> expected = {
        "Activate state: STATE_IDLE",
        "Activate state: STATE_HOMING_PRIORITY_LEVEL",
        "PriorityLevel 1 homing A",
        "PriorityLevel 1 homing B",
        "Activate state: STATE_WAITING_AXES_HOMNIG_ATTAINED",
        "Axis A homing attained - HomingIndex: 1  StartHomingIndex: 2",
        "HomingIndex < StartHomingIndex",
        "Axis B homing attained - HomingIndex: 2  StartHomingIndex: 2",
        "Activate state: STATE_HOMING_PRIORITY_LEVEL",
        "PriorityLevel 0 homing C",
        "Activate state: STATE_WAITING_AXES_HOMNIG_ATTAINED",
        "Axis C homing attained - HomingIndex: 3  StartHomingIndex: 3",
        "Activate state: STATE_IDLE",
        "HomingAttained = true -> STOP_STATEMACHINE_PROCESSING",
    };
    EXPECT_EQ(expected, trace.messages());
}

TEST_F(MultiAxisSystemTest, EqualPrioritiesStartTogetherAndCompleteOnePerTick)
{
    // Although the three axes finish at once, a tick takes in one completion: HomingIndex goes 1,
    // 2, 3 against a StartHomingIndex of 3, and the level closes at the third.
    build({0, 0, 0}, false);   // every homing completes at once
    system->findHome();
    ASSERT_TRUE(waitFor([&] { return system->isHomingAttained(); }, kLong));
    const std::vector<std::string> expected = {
        "Activate state: STATE_IDLE",
        "Activate state: STATE_HOMING_PRIORITY_LEVEL",
        "PriorityLevel 0 homing A",
        "PriorityLevel 0 homing B",
        "PriorityLevel 0 homing C",
        "Activate state: STATE_WAITING_AXES_HOMNIG_ATTAINED",
        "Axis A homing attained - HomingIndex: 1  StartHomingIndex: 3",
        "HomingIndex < StartHomingIndex",
        "Axis B homing attained - HomingIndex: 2  StartHomingIndex: 3",
        "HomingIndex < StartHomingIndex",
        "Axis C homing attained - HomingIndex: 3  StartHomingIndex: 3",
        "Activate state: STATE_IDLE",
        "HomingAttained = true -> STOP_STATEMACHINE_PROCESSING",
    };
    EXPECT_EQ(expected, trace.messages());
}

TEST_F(MultiAxisSystemTest, NegativePriorityLevelEndsAtTheEndOfTheOrder)
{
    // A negative priority is an ordinary level and not an end mark. B at 2 goes first, then A at
    // -1, and each is homed once.
    build({-1, 2}, false);
    system->findHome();
    ASSERT_TRUE(waitFor([&] { return system->isHomingAttained(); }, kLong));
    EXPECT_EQ(1, trace.count("PriorityLevel 2 homing B"));
    EXPECT_EQ(1, trace.count("PriorityLevel -1 homing A"));
}

TEST_F(MultiAxisSystemTest, SpeedFactorOutsideItsRangeIsRefusedBeforeAnyMove)
{
    build({0, 0});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own case because comparisons with it are false, so a plain range check could
    // let it through. 1.0011 lies just above the accepted 1.001.
    for (double factor : {0.0, -0.5, 1.0011, nan, inf})
        EXPECT_EQ(22, errorCodeOf([&] { system->moveToPositionXY(Orx::CPoint(1, 1), factor); })) << factor;
    // One bad coordinate refuses the whole move. The axis with the good coordinate must not start
    // either, hence the check on both command lists.
    for (const Orx::CPoint& target : {Orx::CPoint(nan, 1), Orx::CPoint(1, inf)})
        EXPECT_EQ(22, errorCodeOf([&] { system->moveToPositionXY(target, 1.0); }));
    EXPECT_TRUE(axes[0]->commands().empty());
    EXPECT_TRUE(axes[1]->commands().empty());

    // The small excess is accepted but capped, so both axes run at exactly their maximum velocity.
    system->moveToPositionXY(Orx::CPoint(1, 1), 1.001);
    EXPECT_EQ(axes[0]->maxVelocity(), axes[0]->lastCommand().velocity);
    EXPECT_EQ(axes[1]->maxVelocity(), axes[1]->lastCommand().velocity);
}

TEST_F(MultiAxisSystemTest, XYMovesOnlyTheFirstTwoAxesAndStopStopsAll)
{
    build({0, 0, 0});
    system->moveToPositionXY(Orx::CPoint(3, 4), 1.0);
    EXPECT_EQ(1u, axes[0]->commands().size());
    EXPECT_EQ(1u, axes[1]->commands().size());
    EXPECT_TRUE(axes[2]->commands().empty());
    EXPECT_TRUE(system->isTargetReached());
    // The stop also reaches C, which the XY move left alone. A count of 1 shows too that the move
    // itself issued no stop.
    system->stopMovement();
    for (const auto& axis : axes)
        EXPECT_EQ(1, axis->stopCount());
}

TEST_F(MultiAxisSystemTest, FindHomeDuringHomingStopsAndStartsOver)
{
    build({1, 1, 0});
    system->findHome();
    ASSERT_TRUE(logged("PriorityLevel 1 homing B"));
    axes[0]->homing()->completeHoming();
    ASSERT_TRUE(logged("HomingIndex < StartHomingIndex"));
    // The first run already logged the line awaited below. Without clearing, that wait would end
    // at once on the old line.
    trace.clear();

    system->findHome();
    // Each findHome stops the axes before it starts, so two calls give two stops per axis.
    for (const auto& axis : axes)
        EXPECT_EQ(2, axis->stopCount());
    ASSERT_TRUE(logged("PriorityLevel 1 homing B"));
    // A had finished in the first run and is homed again all the same: a restart keeps no progress
    // from the run it replaces.
    EXPECT_EQ(2u, homeCalls(0));
    EXPECT_EQ(2u, homeCalls(1));
    EXPECT_EQ(0u, homeCalls(2));
    EXPECT_EQ(1, trace.count("PriorityLevel 1 homing A"));
    EXPECT_FALSE(system->isHomingAttained());
    // The homings are still held pending, so the sequence would go on waiting. The stop ends it
    // before the fixture is torn down.
    system->stopMovement();
}

TEST_F(MultiAxisSystemTest, LastDeviceErrorIsTheFirstNonZeroOfTheAxes)
{
    build({0, 0, 0});
    EXPECT_EQ(0u, system->readLastDevErr());
    axes[2]->setLastDevErr(9);
    EXPECT_EQ(9u, system->readLastDevErr());
    // B stands before C in the list, so its error hides C's 9. The result keeps the low 16 bits:
    // 0x12345 becomes 0x2345.
    axes[1]->setLastDevErr(0x12345);
    EXPECT_EQ(0x2345u, system->readLastDevErr());
}

TEST_F(MultiAxisSystemTest, FailingAxisEndsTheSequenceWithAnErrorLine)
{
    build({0, 0});
    // The error line goes to another logger than the state trace, so it needs its own capture.
    OrxTest::CLogCapture deviceLog("OrxDeviceLogger");
    axes[1]->homing()->setFailing(true);
    system->findHome();
    ASSERT_TRUE(waitFor([&] { return deviceLog.countContaining("Homing of MAS abandoned") == 1; }, kLong));
    // A failure takes the state back to idle but does not set the homing flag, so idle alone does
    // not mean that the axes are homed.
    EXPECT_EQ(CMultiAxisSystem::STATE_IDLE, system->state());
    EXPECT_FALSE(system->isHomingAttained());
    EXPECT_EQ(1, deviceLog.countContaining("Error 0x5"));
}

TEST_F(MultiAxisSystemTest, TickWaitingThroughAStopHomesNothing)
{
    build({0, 0});
    {
        // The test holds the system's lock, so the first tick waits for it.
        Orx::CDeviceAcessGuard guard(system.get());
        system->findHome();
        // Waits until the tick is really under way. A stop given earlier could cancel the timer
        // first, and no tick would be left waiting.
        ASSERT_TRUE(AxisSystemTest::waitForAlarmHandler());
        system->stopMovement();
    }
    ASSERT_TRUE(AxisSystemTest::waitForNoAlarmHandler());
    // This system homes its axes from the tick and not from findHome, so a tick that finds the
    // sequence stopped leaves both counts at 0.
    EXPECT_EQ(0u, homeCalls(0));
    EXPECT_EQ(0u, homeCalls(1));
    EXPECT_EQ(CMultiAxisSystem::STATE_IDLE, system->state());
    EXPECT_EQ(0, trace.countContaining("PriorityLevel"));
}

// A fake axis whose device is a CANopen driver on a twin of the test's
// simulated CAN bus.
class CAxisOnNode : public CFakeAxis
{
public:
    CAxisOnNode(const std::string& name, Orx::IDeviceInterface* driver) : CFakeAxis(name, true), m_driver(driver) {}
    // Hands out the CAN driver in place of the fake's own device, which is how the system comes to
    // read errors from the node.
    Orx::IDeviceInterface* device() override { return m_driver; }

private:
    // Not owned: the driver must outlive this axis.
    Orx::IDeviceInterface* m_driver;
};

TEST(MultiAxisSystemOnNodeTest, LastDeviceErrorIsTheEmergencyCodeOfAxisZerosNode)
{
    CANopenTest::CCANopenNetwork network({5});
    network.configure(CANopenTest::configurationXml(
        CANopenTest::busXml("CAN1"), CANopenTest::driverXml("Drive5", "CAN1", 5)));
    // The driver has to be connected before the emergency frame is sent, or it could not receive
    // it.
    Orx::CEnvironment::getInstance()->connect();
    CAxisOnNode onNode("N0", CANopenTest::CCANopenNetwork::driver("Drive5"));
    auto plain = makeAxis("N1");
    plain->setLastDevErr(7);   // not asked: the node answers for the system
    CMultiAxisSystem system("MASNode");
    system.setProperties(entry(R"(<AxisList><Axis Device="N0"/><Axis Device="N1"/></AxisList>)"));
    EXPECT_EQ(0u, system.readLastDevErr());

    // An emergency frame has the identifier 0x080 plus the node number, so node 5 sends 0x085. The
    // error code is in the first two bytes, low byte first: 0x10, 0x81 reads as 0x8110.
    Zub::CCANMsg frame(0x085, 8);
    const unsigned char bytes[8] = {0x10, 0x81, 0x11, 0, 0, 0, 0, 0};
    for (unsigned char i = 0; i < 8; ++i)
        frame[i] = bytes[i];
    ASSERT_EQ(0, network.twin(5).send(frame));
    // The frame reaches the driver by way of the bus, so the code is polled for and not expected
    // at once.
    EXPECT_TRUE(waitFor([&] { return system.readLastDevErr() == 0x8110u; }, kLong));
    // The error texts and the object dictionary are those of the node's driver.
    OrxTest::CTestCANopenDriver* driver = CANopenTest::CCANopenNetwork::driver("Drive5");
    EXPECT_EQ(driver->getDevErrMsg(0x8110), system.getDevErrMsg(0x8110));
    EXPECT_EQ(driver->getObjectDictionaryInterface(), system.getObjectDictionaryInterface());
    // The environment is a single shared instance, so the connection made above is closed here and
    // not left to later tests.
    Orx::CEnvironment::getInstance()->disconnect();
}

} // namespace
