// Tests of the peristaltic pump on the fake axis: revolutions for volumes,
// rpm for flows, the flow range, flow mode, flow 0, the tube, rollback and
// the factory.
#include "orlix/device/pump/PeristalticPump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/PeristalticPumpFactory.h"
#include "orlix/device/pump/PeristalticPumpTube.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using boost::property_tree::ptree;
using Orx::SiUnits::CUnit;
using OrxTest::CAxisCommand;
using OrxTest::CFakeAxis;

// Exposes the dosage duration that derived pumps replace.
class CTestPeristalticPump : public Orx::CPeristalticPump
{
public:
    using Orx::CPeristalticPump::CPeristalticPump;
    double dosageDuration(double volume, double flow)
    {
        return calcDosageDurationMsecs(volume, flow);
    }
};

// A drive from 0 to 1000 revolutions, at most 600 rpm, 1 ml per revolution.
class PeristalticPumpTest : public ::testing::Test
{
protected:
    PeristalticPumpTest()
    {
        ptree entry;
        // 2048 counts make one revolution, so this upper limit is 2048000 counts. The same scale
        // turns positions back into revolutions in the tests below.
        entry.put("MaxPosition", 1000 * 2048);
        entry.put("MinPosition", 0);
        // The drive counts velocity in thousandths of its rpm unit: 600000 / 1000 = 600 rpm, which
        // with a 1 ml tube is also the flow limit of 600 ml/min.
        entry.put("MaxVelocity", 600000);
        axis.setProperties(entry);
        pump = std::make_unique<CTestPeristalticPump>(&axis, "Peri1");
    }

    // The axis has to stay declared before the pump. Members are destroyed in reverse order, so
    // the pump goes first, while the axis it points to still exists.
    CFakeAxis axis{"PeriDrive"};
    std::unique_ptr<CTestPeristalticPump> pump;
};

TEST_F(PeristalticPumpTest, DriveUnitsAndLimits)
{
    EXPECT_EQ(axis.readSiUnits()->positionUnit(), CUnit(0, 254, 1));
    // The 60 makes the velocity unit per minute. A flow in ml/min divided by the tube's ml per
    // revolution is then already the drive's rpm.
    EXPECT_EQ(axis.readSiUnits()->velocityUnit(), CUnit(0, 254, 60));
    EXPECT_DOUBLE_EQ(pump->tube().milliLitersPerRevolution(), 1.0);
    EXPECT_DOUBLE_EQ(pump->maximumFlow(), 600.0);
    // Half the drive's range counts as the largest volume: 1000 revolutions * 1 ml / 2 = 500 ml.
    // With the 0.5 ml tube set below, the same sum gives 250 ml, and 600 rpm gives 300 ml/min.
    EXPECT_DOUBLE_EQ(pump->maximumVolume(), 500.0);
    EXPECT_EQ(pump->device(), static_cast<Orx::IDeviceInterface*>(&axis));
    pump->setTube(Orx::CPeristalticPumpTube(0.5));
    EXPECT_DOUBLE_EQ(pump->maximumVolume(), 250.0);
    EXPECT_DOUBLE_EQ(pump->maximumFlow(), 300.0);
}

TEST_F(PeristalticPumpTest, VolumesBecomeRevolutionsAndFlowsRpm)
{
    pump->pumpVolume(2.0, 60.0);
    CAxisCommand move = axis.lastCommand();
    EXPECT_EQ(move.kind, CAxisCommand::MOVE_DISTANCE);
    EXPECT_DOUBLE_EQ(move.value, 2.0);
    EXPECT_DOUBLE_EQ(move.velocity, 60.0);
    // The fake notes with the command whether the device lock was held, which shows that the pump
    // sends its move from inside the lock.
    EXPECT_TRUE(move.underDeviceLock);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), 60.0);
    EXPECT_DOUBLE_EQ(pump->accumulatedVolume(), 2.0);
    EXPECT_DOUBLE_EQ(pump->dosedVolume(), 2.0);

    // The flow argument is a plain magnitude and the direction comes from the sign of the volume.
    // The drive gets distance -2 with velocity +60, while targetFlow reports the signed -60.
    pump->pumpVolume(-2.0, 60.0);
    move = axis.lastCommand();
    EXPECT_DOUBLE_EQ(move.value, -2.0);
    EXPECT_DOUBLE_EQ(move.velocity, 60.0);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), -60.0);
    EXPECT_DOUBLE_EQ(pump->targetVolume(), -2.0);
}

TEST_F(PeristalticPumpTest, FlowRangeAndFlowZero)
{
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        pump->pumpVolume(1.0, -5.0);
        FAIL() << "accepted";
    } catch (const Orx::CFlowOutOfRangeException& e) {
        EXPECT_DOUBLE_EQ(e.minimum(), 0.0);
        EXPECT_DOUBLE_EQ(e.maximum(), 600.0);
    }
    EXPECT_EQ(log.count("Exception CFlowOutOfRangeException thrown - value -5 out of range [0 - "
                        "600] - Flow of pump Peri1 out of range."),
              1);
    EXPECT_THROW(pump->pumpVolume(1.0, 700.0), Orx::CFlowOutOfRangeException);
    // Zero is refused although the reported range starts at 0, because a dosage at flow 0 would
    // not reach its volume.
    EXPECT_THROW(pump->pumpVolume(1.0, 0.0), Orx::CFlowOutOfRangeException);
    // The flow is checked before the drive is touched, so three refused dosages leave the command
    // list empty.
    EXPECT_TRUE(axis.commands().empty());

    pump->pumpVolume(5.0, 10.0);
    EXPECT_THROW(pump->changeFlow(0.0), Orx::CFlowOutOfRangeException);
    // The one command is the 5 ml dosage. The refused changeFlow sent nothing to the drive.
    EXPECT_EQ(axis.commands().size(), 1u);

    // A flow of 0 stops instead of running endlessly at speed 0.
    pump->generateFlow(0.0);
    EXPECT_EQ(axis.stopCount(), 1);
    EXPECT_EQ(axis.commands().size(), 1u);
    EXPECT_TRUE(pump->isFlowMode());
}

TEST_F(PeristalticPumpTest, GeneratedFlowIsAnEndlessMove)
{
    // With CLOCKED the move is still running when the flow is read. In its default motion the fake
    // has finished by then and the target flow would read 0.
    axis.setMotion(CFakeAxis::CLOCKED);
    // Unlike pumpVolume, generateFlow takes a signed flow, and the sign goes to the drive as the
    // direction of the velocity.
    pump->generateFlow(-5.0);
    CAxisCommand move = axis.lastCommand();
    EXPECT_EQ(move.kind, CAxisCommand::MOVE_WITH_VELOCITY);
    EXPECT_DOUBLE_EQ(move.velocity, -5.0);
    EXPECT_TRUE(pump->isFlowMode());
    EXPECT_DOUBLE_EQ(pump->targetFlow(), -5.0);
    EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), -5.0);

    // In flow mode changeFlow changes the endless move's speed.
    pump->changeFlow(7.0);
    EXPECT_EQ(axis.lastCommand().kind, CAxisCommand::MOVE_WITH_VELOCITY);
    EXPECT_DOUBLE_EQ(axis.lastCommand().velocity, 7.0);

    pump->stopPumping();
    EXPECT_TRUE(pump->isFlowMode());
    EXPECT_DOUBLE_EQ(pump->targetVolume(), 0.0);
    EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), 0.0);
}

TEST_F(PeristalticPumpTest, ChangeFlowDuringADosageKeepsItsTarget)
{
    axis.setMotion(CFakeAxis::CLOCKED);
    pump->pumpVolume(3.0, 6.0);
    pump->changeFlow(12.0);
    const CAxisCommand move = axis.lastCommand();
    // The new speed is sent as an absolute move to the dosage's end, 0 + 3 = 3 revolutions.
    // Repeating the relative move would add 3 ml to whatever had been pumped by then.
    EXPECT_EQ(move.kind, CAxisCommand::MOVE_TO_POSITION);
    EXPECT_DOUBLE_EQ(move.value, 3.0);
    EXPECT_DOUBLE_EQ(move.velocity, 12.0);
    pump->stopPumpingQuickly();
    EXPECT_TRUE(pump->isFlowMode());
}

TEST_F(PeristalticPumpTest, FailingDriveLeavesThePreviousCommand)
{
    pump->pumpVolume(2.0, 60.0);
    axis.setFailMoves(true);
    // The second command differs from the first in volume, flow and direction, so a target stored
    // before the drive accepted the move would show up in both checks below.
    EXPECT_THROW(pump->pumpVolume(-4.0, 30.0), Orx::CDeviceAccessException);
    EXPECT_DOUBLE_EQ(pump->targetVolume(), 2.0);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), 60.0);
}

TEST_F(PeristalticPumpTest, DosageDuration)
{
    // One ml at 60 ml/min takes 1/60 minute, which is 1000 ms. The next line shows that the sign
    // of the volume does not matter, and the last that flow 0 throws instead of dividing by zero.
    EXPECT_DOUBLE_EQ(pump->dosageDuration(1.0, 60.0), 1000.0);
    EXPECT_DOUBLE_EQ(pump->dosageDuration(-2.0, 60.0), 2000.0);
    EXPECT_THROW(pump->dosageDuration(1.0, 0.0), Orx::CFlowOutOfRangeException);
}

TEST_F(PeristalticPumpTest, BadTubesAreRefused)
{
    // 0.5 differs from the default of 1.0, so the loop can tell a tube that was kept from one that
    // was reset.
    pump->setTube(Orx::CPeristalticPumpTube(0.5));
    // NaN and infinity need their own cases: NaN compares false with everything and infinity is
    // greater than 0, so a plain test for values up to 0 would accept both.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(pump->setTube(Orx::CPeristalticPumpTube(bad)), Orx::COutOfRangeException);
        EXPECT_DOUBLE_EQ(pump->tube().milliLitersPerRevolution(), 0.5);
    }
    // The converter reads the tube at every call.
    EXPECT_DOUBLE_EQ(pump->siUnits()->volumeToDeviceUnit(1.0), 2.0);
}

TEST(PeristalticPumpFactoryTest, BuildsOnTheNamedDrive)
{
    CFakeAxis axis("PeriFactoryDrive");
    Orx::CPeristalticPumpFactory factory;
    EXPECT_EQ(factory.getTypeName(), "Orx::CPeristalticPump");
    ptree entry;
    entry.put("DeviceName", "PeriFactoryPump");
    entry.put("DriveDevice", "PeriFactoryDrive");
    // createObject hands over a raw pointer that the caller owns. The unique_ptr takes it at once,
    // so a failing assertion below does not leak the pump.
    std::unique_ptr<Orx::IDeviceInterface> device(factory.createObject(entry));
    auto* pump = dynamic_cast<Orx::CPeristalticPump*>(device.get());
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->drive(), &axis);
    EXPECT_EQ(Orx::IPumpInterface::NameServer.lookup("PeriFactoryPump"), pump);

    entry.put("DriveDevice", "Nowhere");
    // The first pump is still alive and registered, so the second attempt gets a name of its own
    // and the unknown drive is what makes it fail.
    entry.put("DeviceName", "PeriFactoryPump2");
    EXPECT_THROW(factory.createObject(entry), Orx::CConfigurationException);
}

} // namespace
