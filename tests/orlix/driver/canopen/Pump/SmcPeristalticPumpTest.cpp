// The peristaltic pump on an SMC axis, against the SMC drive twin: ramps
// from 6048h/6049h, home at connect, the dosage time, and the drives and
// ramps it refuses.
#include "orlix/driver/canopen/Pump/SmcPeristalticPump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/parlo/SmcTestDrive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using ParloTest::CDs402TestDrive;

// Runs the peristaltic pump on a real DS402 axis object whose drive talks to a simulated twin, and
// checks the values the pump derives from the twin's objects. The subclass makes the dosage time
// calculation public so that a test can call it directly. Control goes from pump to axis to drive
// to twin, and ramps are read when the pump connects, so a test has to set the twin's objects
// before connectToDevice().
class CTestSmcPump : public Orx::CSmcPeristalticPump
{
public:
    using CSmcPeristalticPump::CSmcPeristalticPump;
    using CSmcPeristalticPump::calcDosageDurationMsecs;
};

class SmcPeristalticPump : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        axis = std::make_unique<Orx::CAxisCANopenDS402>(drive, "SmcDrive");
        boost::property_tree::ptree keys;
        keys.put("PositionUnitsPerRevolution", 1000);
        keys.put("VelocityUnitsPerRPM", 1);
        keys.put("MaxVelocity", 100000);
        keys.put("MinPosition", -1000000);
        keys.put("MaxPosition", 1000000);
        // The scaling has to be in place before the pump is built on the axis and asks it for unit
        // conversions.
        axis->setProperties(keys);
        pump = std::make_unique<CTestSmcPump>(axis.get(), "SmcPump");
    }

    void TearDown() override
    {
        // The pump holds a plain pointer to the axis, and the axis one to the drive in the bench,
        // so they go in the reverse order of their creation.
        pump.reset();
        axis.reset();
    }

    ParloTest::CDriveBench<Zub::Nanotec::CSmcDrive, ParloTest::CSmcTestDrive> bench;
    Zub::Nanotec::CSmcDrive* drive = nullptr;
    std::unique_ptr<Orx::CAxisCANopenDS402> axis;
    std::unique_ptr<CTestSmcPump> pump;
};

TEST_F(SmcPeristalticPump, DriveUnitsRampsHomeAndDosageTime)
{
    const Orx::CAxisSiUnits& units = *axis->siUnits();
    EXPECT_EQ(Orx::SiUnits::CUnit(0, 254, 1), units.velocityUnit());
    EXPECT_DOUBLE_EQ(800.0, units.devAccelUnitsPerRevPerSquareSecond());

    // Sub 1 is a speed change and sub 2 the time it takes, so the deceleration is 3000 / 4 = 750.
    // The acceleration of 500 comes from values the twin already holds.
    bench.twin().setValue<std::uint32_t>(0x6049, 1, 3000);
    bench.twin().setValue<std::uint16_t>(0x6049, 2, 4);
    bench.twin().clearJournal();
    pump->connectToDevice();
    EXPECT_DOUBLE_EQ(500.0, pump->driveAcceleration());
    EXPECT_DOUBLE_EQ(750.0, pump->driveDeceleration());
    // The present position became home (homing method 35).
    EXPECT_EQ(35, bench.twin().value<signed char>(0x6098, 0));

    // distance / velocity + velocity / (2 a) + velocity / (2 d), in seconds,
    // less 120 ms.
    const double distance = units.toDevicePositionUnit(pump->siUnits()->volumeToDeviceUnit(2.0));
    const double velocity = units.toDeviceVelocityUnit(pump->siUnits()->flowToDeviceUnit(0.5));
    // Guards the division below.
    ASSERT_GT(velocity, 0.0);
    // With a = 500 and d = 750 the two ramp terms are velocity / 1000 and velocity / 1500. The
    // factor 1000 turns seconds into milliseconds.
    const double expected =
        (distance / velocity + velocity / 1000.0 + velocity / 1500.0) * 1000.0 - 120.0;
    EXPECT_NEAR(expected, pump->calcDosageDurationMsecs(2.0, 0.5), 1e-6 * std::fabs(expected));
}

TEST_F(SmcPeristalticPump, ADeltaTimeOf0IsRefusedAtConnect)
{
    // The delta time is the divisor of the ramp, so 0 gives no usable acceleration.
    bench.twin().setValue<std::uint16_t>(0x6048, 2, 0);
    try {
        pump->connectToDevice();
        // FAIL() returns from the test and throws nothing, so the handler below cannot hide it.
        FAIL() << "connected";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(515, e.getErrorCode());
        EXPECT_NE(std::string::npos, std::string(e.what()).find("6048h sub 2")) << e.what();
    }
}

TEST_F(SmcPeristalticPump, ADriveThatIsNoCiA402AxisOnAnSmcIsRefusedAtCreation)
{
    OrxTest::CFakeAxis fake("NotSmc");
    // The fake is an axis but no CiA 402 one, so the constructor itself throws and no pump comes
    // into being.
    EXPECT_THROW(CTestSmcPump(&fake, "WrongPump"), Orx::CConfigurationException);
    Orx::CSmcPeristalticPumpFactory factory;
    EXPECT_EQ("Orx::CSmcPeristalticPump", factory.getTypeName());
}

} // namespace
