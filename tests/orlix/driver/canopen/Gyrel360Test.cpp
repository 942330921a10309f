// The 360-degree rotary axis system over fake axes: angle folding and the two
// wrap-around modes, device properties, the delayed radius move and its
// cancellation, the counter re-base, the homing hooks, and the cast that a
// scenario program makes from the axis-system name server.
#include "orlix/common/AngleConversion.h"
#include "orlix/common/Exceptions.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel360.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel360Control.h"
#include "tests/orlix/driver/canopen/AxisSystemTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace Gyrel360Tests {

namespace {

using AxisSystemTest::entry;
using AxisSystemTest::errorCodeOf;
using AxisSystemTest::makeAxis;
using Orx::CGyrel360;
using Orx::CGyrel360Control;
using Orx::CPoint;
using Orx::CPolarPoint;
using Orx::degreeToRadians;
using Orx::radiansToDegree;
using Orx::SiUnits::DEGREE;
using Orx::SiUnits::RADIAN;
using OrxTest::CFakeAxis;
using OrxTest::waitFor;

// An upper limit for waiting only: the waits end as soon as their condition holds, so a large
// value costs time only on failure.
const std::chrono::milliseconds kLong(10000);
constexpr double kPi = 3.141592653589793;
// Rotation counts a turn: 0.1 millidegree a count.
constexpr int kTurn = 3600000;

class Gyrel360Test : public ::testing::Test
{
protected:
    // The axes must exist before the system, which finds them by name in its configuration. The
    // rotation's limits of 2 000 000 000 counts leave some 555 turns either way, room enough for
    // the multi-turn angles and large counters used below.
    void SetUp() override
    {
        rotation = makeAxis("Rot", "", 2000000000, -2000000000, kTurn);
        // 1 um a count, 0 to 300 mm; a whole turn drags it by 1 mm.
        radius = makeAxis("Rad", "<HomePosition>150000</HomePosition>", 300000, 0);
        lift = makeAxis("Lift", "", 100000, 0);
        gyrel = make("G360", "");
    }

    // Static and with a free name, so a test can put a second system with other keys over the same
    // axes. The extra keys are appended after the common ones.
    static std::unique_ptr<CGyrel360> make(const std::string& name, const std::string& extra)
    {
        auto system = std::make_unique<CGyrel360>(name);
        system->setProperties(entry("<RotationAxis>Rot</RotationAxis><RadiusAxis>Rad</RadiusAxis>"
                                    "<LiftAxis>Lift</LiftAxis><JibLength>0</JibLength>" +
                                    extra));
        return system;
    }

    // Sets the counter without a move command: 350 degrees become 3 500 000 counts.
    void setAngleDegrees(double degrees) { rotation->setRawCounter(static_cast<int>(std::lround(degrees / 360.0 * kTurn))); }

    // Gives the angle that would be sent to the rotation axis for a target, in degrees, without
    // moving anything.
    double sentDegrees(double targetDegrees)
    {
        return radiansToDegree(gyrel->control().fixupTargetAngleValue(degreeToRadians(targetDegrees)));
    }

    // A move to radius 0.1 mm at 90 degrees at a tenth of the maximum speeds:
    // the rotation takes 250 ms, the radius 150 ms, and a radius move that
    // ended first would leave the range (0.1 - 0.25 < 0): 100 ms delay.
    void deferredMove() { gyrel->moveToPositionXY(CPoint(0.0, 0.1), 0.1); }

    // Declared first, so it already listens while the system is built and still does while it is
    // destroyed. The system comes last in this list and is therefore destroyed before the axes it
    // uses.
    OrxTest::CLogCapture log{"OrxDeviceLogger"};
    std::unique_ptr<CFakeAxis> rotation;
    std::unique_ptr<CFakeAxis> radius;
    std::unique_ptr<CFakeAxis> lift;
    std::unique_ptr<CGyrel360> gyrel;
};

TEST(Gyrel360ControlTest, NormalizedAngleFoldsIntoOneTurn)
{
    EXPECT_DOUBLE_EQ(330.0, CGyrel360Control::normalizedAngle(-30.0, DEGREE));
    EXPECT_DOUBLE_EQ(0.0, CGyrel360Control::normalizedAngle(720.0, DEGREE));
    EXPECT_DOUBLE_EQ(3.0 * kPi / 2.0, CGyrel360Control::normalizedAngle(-kPi / 2.0, RADIAN));
    // Adding 360 to such a tiny negative angle rounds to exactly 360.0 in double precision, which
    // lies outside the half-open range from 0 to 360. It has to become 0.
    EXPECT_EQ(0.0, CGyrel360Control::normalizedAngle(-1e-14, DEGREE));
    EXPECT_EQ("Invalid angle SI unit given 1",
              OrxTest::messageOf<std::invalid_argument>(
                  [] { CGyrel360Control::normalizedAngle(1.0, static_cast<Orx::SiUnits::ePositionUnitId>(1)); }));
    // A control without axes reports an error instead of using an axis it does not have.
    CGyrel360Control bare;
    EXPECT_THROW(bare.currentAngle(DEGREE), Orx::CDeviceAccessException);
}

TEST_F(Gyrel360Test, FixedRangeKeepsTargetsBelowTheReversalAngle)
{
    struct Case
    {
        double reversal, target, sent;
    };
    // Targets above the reversal angle are sent one turn lower, so the sent angle lies above
    // reversal - 360 and up to the reversal itself. With reversal 180, 190 becomes -170, while 180
    // stays because the upper end belongs to the range.
    for (const Case& c : {Case{0, 10, -350}, Case{0, 0, 0}, Case{0, 359.9, -0.1}, Case{180, 190, -170},
                          Case{180, 180, 180}, Case{180, 170, 170}}) {
        gyrel->setDeviceProperty(2, c.reversal);
        EXPECT_NEAR(c.sent, sentDegrees(c.target), 1e-9) << c.reversal << " " << c.target;
    }
}

TEST_F(Gyrel360Test, ShorterWayGoesOnFromTheCurrentMultiTurnAngle)
{
    gyrel->control().setWrapAroundMode(CGyrel360Control::SHORTER_WAY);
    setAngleDegrees(350.0);
    // From 350 to 10 the shorter way is 20 degrees forward, hence 370 and not 10, which would mean
    // turning back by 340.
    EXPECT_NEAR(370.0, sentDegrees(10.0), 1e-9);
    setAngleDegrees(-10.0);
    EXPECT_NEAR(10.0, sentDegrees(10.0), 1e-9);
    // Two full turns are kept: from 810 the target 80 is 10 degrees back, so 800 is sent.
    setAngleDegrees(720.0 + 90.0);
    EXPECT_NEAR(720.0 + 270.0, sentDegrees(270.0), 1e-9);   // exactly half a turn stays
    EXPECT_NEAR(720.0 + 80.0, sentDegrees(80.0), 1e-9);
}

TEST_F(Gyrel360Test, ReversalAngleFromConfigurationAndProperty)
{
    auto folded = make("G360b", "<RotationReversalAngleDegree>-90</RotationReversalAngleDegree>");
    EXPECT_DOUBLE_EQ(270.0, folded->deviceProperty(2));
    // Text that is no number does not fail the configuration; the reversal angle falls back to 0.
    auto unreadable = make("G360c", "<RotationReversalAngleDegree>east</RotationReversalAngleDegree>");
    EXPECT_DOUBLE_EQ(0.0, unreadable->deviceProperty(2));
    gyrel->setDeviceProperty(2, 400.0);
    EXPECT_DOUBLE_EQ(40.0, gyrel->deviceProperty(2));
    // Not-a-number is refused before it is stored, so the 40 degrees from the call before stay in
    // force.
    EXPECT_EQ(22, errorCodeOf([&] { gyrel->setDeviceProperty(2, std::nan("")); }));
    EXPECT_DOUBLE_EQ(40.0, gyrel->deviceProperty(2));
}

TEST_F(Gyrel360Test, PropertyZeroIsNotSupportedAndTheInputIsNeverUsed)
{
    EXPECT_EQ(95, errorCodeOf([&] { gyrel->deviceProperty(0); }));
    EXPECT_EQ(95, errorCodeOf([&] { gyrel->setDeviceProperty(0, 1.0); }));
    gyrel->connectToDevice();   // looks up nothing
    // Property 1 is still answered as by a simulated device after connectToDevice, and with
    // another exception than property 0.
    EXPECT_EQ("Device property 1 not supported by simulated device G360.",
              OrxTest::messageOf<Orx::CPropertyException>([&] { gyrel->deviceProperty(1); }));
    EXPECT_THROW(gyrel->deviceProperty(7), Orx::CPropertyException);
}

TEST_F(Gyrel360Test, RadiusMoveIsDeferredWhileItWouldLeaveTheRange)
{
    // With the reversal at 180 the target of 90 degrees is sent as it is. With the default of 0 it
    // would become -270, and the rotation's time and its drag on the radius would be different
    // from the numbers used here.
    gyrel->setDeviceProperty(2, 180.0);
    deferredMove();
    EXPECT_EQ(1, log.count("G360RadiusMoveStartDelay: 100"));
    EXPECT_EQ(1, log.count("G360: deferred radius move"));
    EXPECT_NEAR(kPi / 2.0, rotation->lastCommand().value, 1e-9);
    EXPECT_DOUBLE_EQ(rotation->maxVelocity() * 0.1, rotation->lastCommand().velocity);
    // The radius command is given later by the alarm, not by the call itself, so it has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return !radius->commands().empty(); }, kLong));
    // The radius target that gives 0.1 mm once the rotation stands at 90 degrees.
    EXPECT_NEAR(0.1 - 0.25, radius->lastCommand().value, 1e-6);
    EXPECT_DOUBLE_EQ(1.0, radius->lastCommand().velocity);
    EXPECT_TRUE(rotation->lastCommand().underDeviceLock);
}

TEST_F(Gyrel360Test, RadiusMoveRunsAtOnceWhenItStaysInRange)
{
    gyrel->setDeviceProperty(2, 180.0);
    gyrel->moveToPositionXY(CPoint(0.0, 100.0), 0.1);
    // The radius needs far longer for its nearly 100 mm than the rotation's 250 ms and stays well
    // above 0 on the way, so no delay is needed.
    EXPECT_EQ(1, log.count("G360RadiusMoveStartDelay: 0"));
    EXPECT_EQ(1, log.count("G360: immediate radius move"));
    EXPECT_NEAR(100.0 - 0.25, radius->lastCommand().value, 1e-6);
    // The physical radius includes the rotation's drag.
    const CPoint at = gyrel->actualPositionXY();
    // The radius axis stands at 99.75 mm and a quarter turn adds 0.25 mm, which gives 100 mm at 90
    // degrees.
    EXPECT_NEAR(0.0, at.x(), 1e-4);
    EXPECT_NEAR(100.0, at.y(), 1e-4);
}

TEST_F(Gyrel360Test, BadTargetsAndFactorsAreRefusedBeforeAnyMove)
{
    auto jib = make("G360j", "");
    // The properties are set a second time because make already writes a JibLength of 0, and an
    // extra key would only be a second entry of that name.
    jib->setProperties(entry("<RotationAxis>Rot</RotationAxis><RadiusAxis>Rad</RadiusAxis>"
                             "<LiftAxis>Lift</LiftAxis><JibLength>50</JibLength>"));
    const double nan = std::nan("");
    EXPECT_EQ(22, errorCodeOf([&] { jib->moveToPositionXY(CPoint(10.0, 0.0), 1.0); }));   // inside J
    EXPECT_EQ(22, errorCodeOf([&] { gyrel->moveToPositionXY(CPoint(nan, 10.0), 1.0); }));
    EXPECT_EQ(22, errorCodeOf([&] { gyrel->moveToPositionXY(CPoint(0.0, 10.0), nan); }));
    EXPECT_EQ(22, errorCodeOf([&] { gyrel->moveToPositionXY(CPoint(0.0, 10.0), 1.0011); }));
    EXPECT_TRUE(rotation->commands().empty());
    EXPECT_TRUE(radius->commands().empty());
}

TEST_F(Gyrel360Test, StopDropsAPendingRadiusMoveEvenOneWaitingForTheLock)
{
    gyrel->setDeviceProperty(2, 180.0);
    {
        // The guard keeps the deferred move from running: its handler has started but waits for
        // this lock when stopMovement is called. A stop that only cancelled the timer would come
        // too late, so the handler must find out after getting the lock that its move is void.
        Orx::CDeviceAcessGuard guard(gyrel.get());
        deferredMove();
        ASSERT_TRUE(AxisSystemTest::waitForAlarmHandler());
        gyrel->stopMovement();
    }
    // Only when no handler is running any more does an empty command list prove that the radius
    // was left alone.
    ASSERT_TRUE(AxisSystemTest::waitForNoAlarmHandler());
    EXPECT_TRUE(radius->commands().empty());
}

TEST_F(Gyrel360Test, LaterMoveDropsTheEarlierPendingRadiusMove)
{
    gyrel->setDeviceProperty(2, 180.0);
    {
        Orx::CDeviceAcessGuard guard(gyrel.get());
        deferredMove();
        ASSERT_TRUE(AxisSystemTest::waitForAlarmHandler());
        gyrel->moveToPositionXY(CPoint(0.0, 100.0), 0.1);   // immediate
    }
    ASSERT_TRUE(AxisSystemTest::waitForNoAlarmHandler());
    // Exactly one command, that of the second move. If the earlier handler still sent its target
    // after the lock is free, there would be two, and the radius would end at the wrong place.
    ASSERT_EQ(1u, radius->commands().size());
    EXPECT_NEAR(100.0 - 0.25, radius->lastCommand().value, 1e-6);
}

TEST_F(Gyrel360Test, FailingDeferredRadiusMoveIsLogged)
{
    gyrel->setDeviceProperty(2, 180.0);
    // The failure happens in the alarm handler, where no caller can catch it, so the log is the
    // place where it shows.
    radius->setFailMoves(true);
    deferredMove();
    ASSERT_TRUE(waitFor([&] { return log.countContaining("Deferred radius move of G360 failed") == 1; }, kLong));
}

TEST_F(Gyrel360Test, CountersAreReBasedOnlyWhenStandingAndLarge)
{
    rotation->setCounterRestorable(true);
    radius->setCounterRestorable(true);
    // The limit is 1073741824 counts, or 2 to the power of 30: one count less and the counters are
    // left as they are.
    rotation->setRawCounter(1073741823);
    gyrel->moveToPositionXY(CPoint(0.0, 100.0), 1.0);
    EXPECT_EQ(0, log.count("Position counter reset"));

    rotation->setRawCounter(1073741824);
    // At 0.001 mm/s the radius is certainly still under way at the next call, so this time the
    // standstill is missing, not the size.
    radius->setMotion(CFakeAxis::CLOCKED);
    radius->moveToPos(200.0, 0.001);   // still moving
    gyrel->moveToPositionXY(CPoint(0.0, 100.0), 1.0);
    EXPECT_EQ(0, log.count("Position counter reset"));

    radius->setMotion(CFakeAxis::INSTANT);
    radius->setRawCounter(50000);   // 50 mm, standing
    rotation->setRawCounter(1073741824);
    // Taken before the re-base, because the physical radius must be the same afterwards although
    // both counters change.
    const double physical = gyrel->control().actualPositionPolar().radius();
    rotation->setFailMoves(true);   // nothing may move: the test inspects the counters
    EXPECT_EQ(1, errorCodeOf([&] { gyrel->moveToPositionXY(CPoint(0.0, 100.0), 1.0); }));
    rotation->setFailMoves(false);
    EXPECT_EQ(1, log.count("Position counter reset"));
    // 1073741824 counts are 107374.1824 degrees, 94.1824 within one turn.
    EXPECT_EQ(941824, rotation->readDevicePositionCounter());
    EXPECT_EQ(std::lround(physical * 1000.0), radius->readDevicePositionCounter());
    EXPECT_NEAR(94.1824, gyrel->control().referencePosition().azimuthDegree(), 1e-9);
    EXPECT_NEAR(physical, gyrel->control().referencePosition().radius(), 1e-3);
    EXPECT_NEAR(physical, gyrel->control().actualPositionPolar().radius(), 1e-3);
}

TEST_F(Gyrel360Test, AxisThatCannotRestoreItsCounterStopsTheMoveBeforeAnythingMoves)
{
    // One count beyond the limit on the negative side, so the size counts without its sign. The
    // re-base is tried before the first command, and its failure leaves both axes where they are.
    rotation->setRawCounter(-1073741825);
    EXPECT_THROW(gyrel->moveToPositionXY(CPoint(0.0, 100.0), 1.0), Orx::CUnsupportedOperation);
    EXPECT_TRUE(rotation->commands().empty());
    EXPECT_TRUE(radius->commands().empty());
}

TEST_F(Gyrel360Test, HomingEndsWithLiftUpRadiusAtHomeAndTheReference)
{
    gyrel->findHome();
    ASSERT_TRUE(waitFor([&] { return gyrel->isHomingAttained(); }, kLong));
    EXPECT_DOUBLE_EQ(lift->maxPosition(), lift->lastCommand().value);
    EXPECT_DOUBLE_EQ(lift->maxVelocity(), lift->lastCommand().velocity);
    // The home position is configured in counts: 150000 at 1 um each are 150 mm.
    EXPECT_DOUBLE_EQ(150.0, radius->lastCommand().value);
    EXPECT_DOUBLE_EQ(radius->maxVelocity(), radius->lastCommand().velocity);
    // The reference takes the home radius and the angle at which the rotation stands then; later
    // radius targets are corrected for the drag from there.
    EXPECT_DOUBLE_EQ(150.0, gyrel->control().referencePosition().radius());
    EXPECT_DOUBLE_EQ(rotation->actualPosition(), gyrel->control().referencePosition().azimuth());
}

TEST_F(Gyrel360Test, MissingHomePositionFailsTheConfiguration)
{
    // The old axis is destroyed first, since a plain assignment would build the new one while the
    // name Rad is still taken.
    radius.reset();
    radius = makeAxis("Rad");
    EXPECT_THROW(make("G360d", ""), boost::property_tree::ptree_bad_path);
}

TEST_F(Gyrel360Test, ScenarioProgramsCastTheNamedSystem)
{
    Orx::IAxisSystem* named = Orx::IAxisSystem::NameServer.lookup("G360");
    auto* system = dynamic_cast<CGyrel360*>(named);
    // The name server gives out the base interface, yet the cast must lead back to the very same
    // object, and the cast to CGyrel must work as well.
    ASSERT_EQ(gyrel.get(), system);
    EXPECT_NE(nullptr, dynamic_cast<Orx::CGyrel*>(named));
    const CPoint end = system->toCartesianPoint(CPolarPoint(kPi / 2.0, 10.0));
    EXPECT_NEAR(10.0, end.y(), 1e-12);
}

} // namespace

} // namespace Gyrel360Tests
