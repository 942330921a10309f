// The rotary/lift axis system over fake axes: the jib geometry, XY moves and
// the upper-limit interlock, device properties, the homing sequence on its
// state timer, stop, and failures and stops that meet a tick.
#include "orlix/common/Exceptions.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel.h"
#include "tests/orlix/driver/canopen/AxisSystemTestSupport.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace GyrelTests {

namespace {

using AxisSystemTest::entry;
using AxisSystemTest::errorCodeOf;
using AxisSystemTest::makeAxis;
using Orx::CGyrel;
using Orx::CPoint;
using Orx::CPolarPoint;
using OrxTest::CFakeAxis;
using OrxTest::waitFor;

// A deadline for conditions that come true on the state timer's own thread. It is generous so that
// a loaded machine does not fail a test.
const std::chrono::milliseconds kLong(10000);
constexpr double kPi = 3.141592653589793;

// Builds a configured system from an XML entry. The three names must match the axes that SetUp
// creates, so the axes come first. The jib length passes through std::to_string, which keeps six
// decimals: 50.0 is written as 50.000000.
std::unique_ptr<CGyrel> makeGyrel(const std::string& name, double jibLength)
{
    auto gyrel = std::make_unique<CGyrel>(name);
    gyrel->setProperties(entry("<RotationAxis>Rot</RotationAxis><RadiusAxis>Rad</RadiusAxis>"
                               "<LiftAxis>Lift</LiftAxis><JibLength>" +
                               std::to_string(jibLength) + "</JibLength>"));
    return gyrel;
}

class GyrelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 0.1 millidegree a count.
        rotation = makeAxis("Rot", "", 2000000000, -2000000000, 3600000);
        radius = makeAxis("Rad", "", 300000, 0);
        lift = makeAxis("Lift", "", 100000, 0);
        // With homing held pending, a findHome call on an axis stays open until the test calls
        // completeHoming, so a test can look at the sequence between two steps. Tests that want a
        // step to pass by itself switch the hold off for that axis.
        for (CFakeAxis* axis : {rotation.get(), radius.get(), lift.get()})
            axis->homing()->setHoldPending(true);
        gyrel = makeGyrel("G", 50.0);
    }

    bool noCommands() const
    {
        return rotation->commands().empty() && radius->commands().empty() && lift->commands().empty();
    }

    std::unique_ptr<CFakeAxis> rotation;
    std::unique_ptr<CFakeAxis> radius;
    std::unique_ptr<CFakeAxis> lift;
    // Declared after the axes so that it is destroyed before them: members go in reverse order,
    // and the system works on those axes.
    std::unique_ptr<CGyrel> gyrel;
};

TEST_F(GyrelTest, JibGeometryConvertsBothWays)
{
    auto plain = makeGyrel("G0", 0.0);
    // With no jib the conversion is plain polar geometry. The azimuths lie in the first, third and
    // second quadrants and within -pi to pi, so the way back must return the same angle and not
    // one a full turn away.
    for (const CPolarPoint& p : {CPolarPoint(0.3, 120.0), CPolarPoint(-2.0, 15.0), CPolarPoint(3.0, 1.0)}) {
        const CPoint q = plain->toCartesianPoint(p);
        EXPECT_NEAR(p.radius() * std::cos(p.azimuth()), q.x(), 1e-9);
        EXPECT_NEAR(p.radius() * std::sin(p.azimuth()), q.y(), 1e-9);
        const CPolarPoint back = plain->toPolarPoint(q);
        EXPECT_NEAR(p.radius(), back.radius(), 1e-9);
        EXPECT_NEAR(p.azimuth(), back.azimuth(), 1e-9);
    }
    // The origin has no direction of its own, so the azimuth there is fixed at exactly 0 and must
    // not come out as NaN.
    const CPolarPoint centre = plain->toPolarPoint(CPoint(0, 0));
    EXPECT_EQ(0.0, centre.radius());
    EXPECT_EQ(0.0, centre.azimuth());

    // The jib stands at right angles to the arm: at azimuth 0 the arm lies along x, so radius 0
    // leaves the point at (0, 50).
    const CPoint jibEnd = gyrel->toCartesianPoint(CPolarPoint(0.0, 0.0));
    EXPECT_NEAR(0.0, jibEnd.x(), 1e-12);
    EXPECT_NEAR(50.0, jibEnd.y(), 1e-12);
    const CPolarPoint start = gyrel->toPolarPoint(CPoint(0.0, 50.0));
    EXPECT_NEAR(0.0, start.azimuth(), 1e-12);
    // The tolerance is wider here because distance² = radius² + 50². Near radius 0 an error of
    // 1e-14 in the distance already gives sqrt(2 * 50 * 1e-14) = 1e-6 in the radius.
    EXPECT_NEAR(0.0, start.radius(), 1e-6);

    // The azimuth may leave the range -pi to pi. The jib turns the point by atan(50 / 100) =
    // 0.464, so it lies at 3.464, which reads as -2.820 after wrapping. Taking the 0.464 off again
    // gives -3.283, which is 3 - 2 pi: the same direction, one turn lower.
    const CPolarPoint folded = gyrel->toPolarPoint(gyrel->toCartesianPoint(CPolarPoint(3.0, 100.0)));
    EXPECT_NEAR(100.0, folded.radius(), 1e-9);
    EXPECT_NEAR(3.0 - 2.0 * kPi, folded.azimuth(), 1e-9);
}

TEST_F(GyrelTest, XYMoveDrivesRadiusAndRotationAtTheirOwnVelocities)
{
    const CPoint target = gyrel->toCartesianPoint(CPolarPoint(0.5, 120.0));
    gyrel->moveToPositionXY(target, 0.25);
    EXPECT_NEAR(120.0, radius->lastCommand().value, 1e-9);
    EXPECT_NEAR(0.5, rotation->lastCommand().value, 1e-9);
    EXPECT_DOUBLE_EQ(radius->maxVelocity() * 0.25, radius->lastCommand().velocity);
    EXPECT_DOUBLE_EQ(rotation->maxVelocity() * 0.25, rotation->lastCommand().velocity);
    // The system's lock is the rotation axis's.
    EXPECT_TRUE(rotation->lastCommand().underDeviceLock);
    EXPECT_TRUE(lift->commands().empty());
    const CPoint at = gyrel->actualPositionXY();
    // The position is read back from axes that hold whole counts, hence the coarse tolerance. The
    // point is sqrt(120² + 50²) = 130 from the centre, where one rotation count moves it by about
    // 0.0002.
    EXPECT_NEAR(target.x(), at.x(), 1e-2);
    EXPECT_NEAR(target.y(), at.y(), 1e-2);

    // A factor slightly above 1 is accepted but capped: the velocity is exactly the maximum, not
    // 1.001 times it. The next test shows 1.0011 refused.
    gyrel->moveToPositionXY(target, 1.001);
    EXPECT_EQ(radius->maxVelocity(), radius->lastCommand().velocity);
}

TEST_F(GyrelTest, BadTargetsAndFactorsAreRefusedBeforeAnyMove)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first target is 10 from the centre, closer than the jib length of 50, so no radius
    // reaches it. In the last three rows the target is reachable and the factor alone is at fault.
    for (const auto& move : std::vector<std::pair<CPoint, double>>{{CPoint(10.0, 0.0), 1.0},   // inside J
                                                                   {CPoint(nan, 80.0), 1.0},
                                                                   {CPoint(100.0, 80.0), 0.0},
                                                                   {CPoint(100.0, 80.0), nan},
                                                                   {CPoint(100.0, 80.0), 1.0011}})
        EXPECT_EQ(22, errorCodeOf([&] { gyrel->moveToPositionXY(move.first, move.second); }));
    EXPECT_TRUE(noCommands());
}

TEST_F(GyrelTest, InterlockRefusesXYMovesWhileTheUpperLimitIsOff)
{
    // On but never connected: no input known, the move runs.
    gyrel->setDeviceProperty(0, 1.0);
    gyrel->moveToPositionXY(CPoint(100.0, 80.0), 1.0);
    EXPECT_FALSE(radius->commands().empty());
    // Drops the first move's commands, so that noCommands() below speaks for the refused move
    // alone.
    radius->clearCommands();
    rotation->clearCommands();

    OrxTest::CFakeDigitalInDevice inputs("Inputs");
    // connectToDevice finds the input by its name, the system's name followed by _UpperLimit. The
    // channel must therefore exist before the call, as the next test shows.
    Orx::CDigitalInChannel upperLimit("G_UpperLimit", &inputs, 3, false);
    gyrel->connectToDevice();
    EXPECT_EQ(0.0, gyrel->deviceProperty(1));
    // Property 0 is still 1 from the start of the test, so the interlock is on. Now that the input
    // is known and off, the move fails with code 1 before an axis is commanded.
    EXPECT_EQ(1, errorCodeOf([&] { gyrel->moveToPositionXY(CPoint(100.0, 80.0), 1.0); }));
    EXPECT_TRUE(noCommands());

    inputs.setInput(3, true);
    EXPECT_EQ(1.0, gyrel->deviceProperty(1));
    gyrel->moveToPositionXY(CPoint(100.0, 80.0), 1.0);
    EXPECT_FALSE(radius->commands().empty());

    // With property 0 back at 0 the same input state no longer blocks. The two radius commands are
    // the move made with the limit on and this one; the refused move added none.
    inputs.setInput(3, false);
    gyrel->setDeviceProperty(0, 0.0);
    gyrel->moveToPositionXY(CPoint(90.0, 80.0), 1.0);
    EXPECT_EQ(2u, radius->commands().size());
}

TEST_F(GyrelTest, ConnectWithoutTheUpperLimitChannelFails)
{
    EXPECT_THROW(gyrel->connectToDevice(), Orx::CConfigurationException);
}

TEST_F(GyrelTest, DevicePropertiesZeroAndOne)
{
    EXPECT_EQ(0.0, gyrel->deviceProperty(0));
    // Property 0 is a switch and not a stored number: 2.5 and NaN both read back as 1, and 0
    // switches it off.
    gyrel->setDeviceProperty(0, 2.5);
    EXPECT_EQ(1.0, gyrel->deviceProperty(0));
    gyrel->setDeviceProperty(0, 0.0);
    EXPECT_EQ(0.0, gyrel->deviceProperty(0));
    gyrel->setDeviceProperty(0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(1.0, gyrel->deviceProperty(0));

    // Property 1 is the upper-limit input and can be read once connected. Before that, reading it
    // gives the message for a simulated device, while an unknown number, or writing property 1,
    // gives the general one.
    EXPECT_EQ("Device property 1 not supported by simulated device G.",
              OrxTest::messageOf<Orx::CPropertyException>([&] { gyrel->deviceProperty(1); }));
    EXPECT_EQ("Device property 5 not supported by the device G.",
              OrxTest::messageOf<Orx::CPropertyException>([&] { gyrel->deviceProperty(5); }));
    EXPECT_EQ("Device property 1 not supported by the device G.",
              OrxTest::messageOf<Orx::CPropertyException>([&] { gyrel->setDeviceProperty(1, 1.0); }));
}

TEST_F(GyrelTest, HomingRunsLiftThenRotationThenTheRadiusMove)
{
    OrxTest::CLogCapture log("OrxDeviceLogger");
    gyrel->findHome();
    // findHome itself starts the radius and lift homing, before a tick has run. The rotation has
    // to wait until the lift is done.
    EXPECT_EQ(1u, radius->homing()->findHomeCalls().size());
    EXPECT_EQ(1u, lift->homing()->findHomeCalls().size());
    EXPECT_TRUE(rotation->homing()->findHomeCalls().empty());
    ASSERT_TRUE(waitFor([&] { return log.count("STATE_LIFT_HOMING") >= 1; }, kLong));
    EXPECT_TRUE(rotation->homing()->findHomeCalls().empty());

    lift->homing()->completeHoming();
    ASSERT_TRUE(waitFor([&] { return rotation->homing()->findHomeCalls().size() == 1; }, kLong));
    EXPECT_TRUE(radius->commands().empty());
    EXPECT_FALSE(gyrel->isHomingAttained());

    // Nothing here completes the radius axis's own homing, and the sequence still ends: after the
    // rotation it gives the radius move and reports homing attained.
    rotation->homing()->completeHoming();
    ASSERT_TRUE(waitFor([&] { return gyrel->isHomingAttained(); }, kLong));
    // The radius homing target of this class: its maximum position.
    EXPECT_DOUBLE_EQ(radius->maxPosition(), radius->lastCommand().value);
    EXPECT_DOUBLE_EQ(radius->maxVelocity(), radius->lastCommand().velocity);
    EXPECT_EQ(1, log.count("STATE_RADIUS_HOMING"));
}

TEST_F(GyrelTest, StopDuringHomingLeavesTheLiftMovingAndTheFlagAsItWas)
{
    for (CFakeAxis* axis : {rotation.get(), radius.get(), lift.get()})
        axis->homing()->setHoldPending(false);
    // A first full homing sets the flag, so that the check below can tell a flag left alone from
    // one that was never set.
    gyrel->findHome();
    ASSERT_TRUE(waitFor([&] { return gyrel->isHomingAttained(); }, kLong));

    // The lift gets a slow clocked move that is still running when the stop comes. Neither
    // findHome nor stopMovement may stop it, so its stop count stays 0.
    lift->setMotion(CFakeAxis::CLOCKED);
    lift->moveToPos(90.0, 0.01);
    gyrel->findHome();
    gyrel->stopMovement();
    EXPECT_TRUE(gyrel->isHomingAttained());   // the first tick never came
    EXPECT_EQ(0, lift->stopCount());
    EXPECT_FALSE(lift->isStopped());
    // One stop from each findHome, one from stopMovement.
    EXPECT_EQ(3, rotation->stopCount());
    EXPECT_EQ(3, radius->stopCount());
}

TEST_F(GyrelTest, FailingAxisEndsTheSequenceWithAnErrorLine)
{
    OrxTest::CLogCapture log("OrxDeviceLogger");
    // The lift completes at once, so the sequence gets as far as the rotation, whose homing then
    // fails.
    lift->homing()->setHoldPending(false);
    rotation->homing()->setFailing(true);
    gyrel->findHome();
    ASSERT_TRUE(waitFor([&] { return log.countContaining("Homing of G abandoned") == 1; }, kLong));
    EXPECT_FALSE(gyrel->isHomingAttained());
    // The timer has ended: no further tick logs a state.
    ASSERT_TRUE(AxisSystemTest::waitForNoAlarmHandler());
    // Counted after the handler has ended, so no tick can still add a line. The rotation is then
    // made to work again, and an unchanged count shows that nothing resumed.
    const int states = log.countContaining("STATE_");
    EXPECT_TRUE(radius->commands().empty());
    rotation->homing()->setFailing(false);
    EXPECT_EQ(states, log.countContaining("STATE_"));
}

TEST_F(GyrelTest, FailingRadiusHomingMoveEndsTheSequence)
{
    OrxTest::CLogCapture log("OrxDeviceLogger");
    for (CFakeAxis* axis : {rotation.get(), lift.get()})
        axis->homing()->setHoldPending(false);
    // Only moves fail, not homing calls, so the sequence passes the lift and the rotation and
    // breaks at its last step, the radius move.
    radius->setFailMoves(true);
    gyrel->findHome();
    ASSERT_TRUE(waitFor([&] { return log.countContaining("Homing of G abandoned") == 1; }, kLong));
    EXPECT_FALSE(gyrel->isHomingAttained());
}

TEST_F(GyrelTest, TickWaitingThroughAStopHomesNothing)
{
    lift->homing()->setHoldPending(false);
    {
        // The held lock keeps the first tick waiting. The stop must come after the handler has
        // started and before the guard goes; otherwise the tick would not meet a stop while it
        // waits.
        Orx::CDeviceAcessGuard guard(gyrel.get());
        gyrel->findHome();
        ASSERT_TRUE(AxisSystemTest::waitForAlarmHandler());
        gyrel->stopMovement();
    }
    ASSERT_TRUE(AxisSystemTest::waitForNoAlarmHandler());
    // The lift was homed, but the stale tick must not go on to the rotation.
    EXPECT_TRUE(rotation->homing()->findHomeCalls().empty());
    EXPECT_FALSE(gyrel->isHomingAttained());
}

TEST_F(GyrelTest, CallsBeforeConfigurationFailClearly)
{
    CGyrel bare("Bare");
    // Before setProperties there is no axis to forward these calls to, so they fail with code 517,
    // while axisNumber simply reports 0.
    EXPECT_EQ(517, errorCodeOf([&] { bare.lockDeviceAccess(); }));
    EXPECT_EQ(517, errorCodeOf([&] { bare.getDevErrMsg(1); }));
    EXPECT_EQ(517, errorCodeOf([&] { bare.getObjectDictionaryInterface(); }));
    EXPECT_EQ(0, bare.axisNumber());
    EXPECT_THROW(bare.axisAt(0), std::out_of_range);
    EXPECT_THROW(bare.setProperties(entry("<RotationAxis>Rot</RotationAxis>")),
                 boost::property_tree::ptree_bad_path);
}

TEST_F(GyrelTest, LastDeviceErrorIsTheFirstNonZeroOfTheAxes)
{
    EXPECT_EQ(0u, gyrel->readLastDevErr());
    // The order of asking decides, not the order of the errors: the radius comes before the lift,
    // so its later 3 hides the lift's 4.
    lift->setLastDevErr(4);
    EXPECT_EQ(4u, gyrel->readLastDevErr());
    radius->setLastDevErr(3);
    EXPECT_EQ(3u, gyrel->readLastDevErr());
}

} // namespace

} // namespace GyrelTests
