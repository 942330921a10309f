// Single axes found by name and counted, homing through the axis's homing
// interface, and the axis's position and velocity units.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/TestAxisSystem.h"
#include "tests/support/WaitFor.h"

#include <chrono>
#include <string>

namespace OrxTest {
namespace {

using AxisLookupTest = CMotionApiTest;

// The count covers pump drives and the axes of axis systems alike: two drives from the
// configuration, then three axes of a system, make five.
TEST_F(AxisLookupTest, PumpDrivesCountWithTheAxesOfSystems)
{
    ASSERT_EQ(OXB_Open(configFolder("sim_pumps").c_str(), nullptr), 0) << lastError();
    // The drives of "Syringe" and "Roller".
    EXPECT_EQ(OXA_AxisCount(), 2);
    // The system is created after the open, so the count has to follow axes that appear later and
    // cannot be fixed when the configuration is read.
    CTestAxisSystem system("Robot", 3);
    EXPECT_EQ(OXA_AxisCount(), 5);
    dev_hdl drive = 0;
    ASSERT_EQ(OXA_LookupAxisByName("SyringeDrive", &drive), 0);
    EXPECT_EQ(drive, configuredAxis("SyringeDrive"));
}

// A miss is an ordinary answer, not a reported failure: the call returns -19 and sets the handle
// to 0, but writes no log record and leaves the last error text alone. Wrong case, a shorter or
// longer name and the empty name are all misses.
TEST_F(AxisLookupTest, LookupByExactName)
{
    CFakeAxis axis("Lift");
    CLogCapture log("CApiLogger");
    markLastError();
    dev_hdl handle = 0;
    ASSERT_EQ(OXA_LookupAxisByName("Lift", &handle), 0);
    EXPECT_EQ(handle, axisHandleOf(&axis));
    for (const char* name : {"lift", "LIFT", "Lif", "Lift2", ""}) {
        SCOPED_TRACE(name);
        // Set anew for every name, so that the 0 below is known to be written by this very call.
        handle = 77;
        EXPECT_EQ(OXA_LookupAxisByName(name, &handle), -19);
        EXPECT_EQ(handle, 0);
    }
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(lastError(), kUntouched);
}

// The second round starts from the close at the end of the first, so the same checks cover a bus
// never opened in this test and one closed again. The open in round two also shows that opening
// after a close works.
TEST_F(AxisLookupTest, NothingBeforeAnyOpenAndAfterClose)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before open" : "after close");
        EXPECT_EQ(OXA_GetNoOfAxisSystems(), 0);
        EXPECT_EQ(OXA_AxisCount(), 0);
        dev_hdl handle = 77;
        EXPECT_EQ(OXA_LookupAxisByName("Lift", &handle), -19);
        EXPECT_EQ(handle, 0);
        handle = 77;
        // A bad index is answered with -513, an unknown name with -19. Both set the handle to 0.
        EXPECT_EQ(OXA_GetAxisSystemHandle(0, &handle), -513);
        EXPECT_EQ(handle, 0);
        ASSERT_EQ(OXB_Open(configFolder("sim_motion").c_str(), nullptr), 0);
        // The same call answers 1 while the configuration is open, so the zeros above come from
        // the missing configuration.
        EXPECT_EQ(OXA_AxisCount(), 1);
        ASSERT_EQ(OXB_Close(), 0);
    }
}

using AxisHomingTest = CMotionApiTest;

TEST_F(AxisHomingTest, SpeedOffsetAndStartReachTheHomingInterface)
{
    // The second argument gives the fake axis its homing interface. An axis built without it
    // answers the homing calls with -95, as the next test shows.
    CFakeAxis axis("Z", true);
    const dev_hdl handle = axisHandleOf(&axis);

    ASSERT_EQ(OXA_SetAxisHomingSwitchSpeed(handle, 12.5), 0);
    EXPECT_EQ(axis.homing()->getHomingSwitchSpeed(), 12.5);
    double speed = 0.0;
    ASSERT_EQ(OXA_GetAxisHomingSwitchSpeed(handle, &speed), 0);
    EXPECT_EQ(speed, 12.5);
    ASSERT_EQ(OXA_SetAxisHomingOffset(handle, -3.25), 0);
    EXPECT_EQ(axis.homing()->getHomingOffset(), -3.25);

    EXPECT_EQ(OXA_IsAxisHomingPosAttained(handle), 0);
    // OXA_FindHomeOfAxis takes no method, so the one to use is set on the interface first. The
    // recorded list then shows exactly one call, with 17.
    axis.homing()->setHomingMethod(17);
    ASSERT_EQ(OXA_FindHomeOfAxis(handle), 0);
    // The method set before.
    EXPECT_EQ(axis.homing()->findHomeCalls(), std::vector<int>{17});
    EXPECT_EQ(OXA_IsAxisHomingPosAttained(handle), 1);
}

// The failing getter leaves the speed at 4.0, unlike a failed name lookup, which sets its handle
// to 0.
TEST_F(AxisHomingTest, AnAxisWithoutHomingIsNamed)
{
    CFakeAxis axis("Rotor");
    const dev_hdl handle = axisHandleOf(&axis);
    const std::string text = "Axis Rotor has no homing interface.";
    double speed = 4.0;
    EXPECT_EQ(OXA_GetAxisHomingSwitchSpeed(handle, &speed), -95);
    EXPECT_EQ(speed, 4.0);
    EXPECT_EQ(lastError(), text);
    // Without the marker the text of the getter would still be there, and the check below would
    // pass even if this call wrote nothing.
    markLastError();
    EXPECT_EQ(OXA_FindHomeOfAxis(handle), -95);
    EXPECT_EQ(lastError(), text);
    // The three calls run in the order written while the list is built. The loop only compares
    // their results.
    for (long result : {OXA_IsAxisHomingPosAttained(handle), OXA_SetAxisHomingSwitchSpeed(handle, 1),
                        OXA_SetAxisHomingOffset(handle, 1)})
        EXPECT_EQ(result, -95);
}

using SimulatedHomingTest = CSimMotionTest;

TEST_F(SimulatedHomingTest, HomingOfTheSimulatedAxisEndsAtZero)
{
    const dev_hdl lift = configuredAxis("Lift");
    // The axis is moved away from zero first, so that a position of zero at the end is the work of
    // the homing.
    ASSERT_EQ(OXA_MoveToPos(lift, 20.0, OXA_MAXIMUM_VELOCITY, 0), 0);
    ASSERT_TRUE(waitFor([&] { return OXA_IsAxisTargetPosReached(lift) == 1; }));
    ASSERT_EQ(OXA_FindHomeOfAxis(lift), 0) << lastError();
    // The call only starts the homing and returns while it runs, so the flag must be polled before
    // the position means anything.
    EXPECT_EQ(OXA_IsAxisHomingPosAttained(lift), 0);
    EXPECT_TRUE(waitFor([&] { return OXA_IsAxisHomingPosAttained(lift) == 1; },
                        std::chrono::seconds(30)));
    double position = -1.0;
    ASSERT_EQ(OXA_GetAxisPosIs(lift, &position), 0);
    EXPECT_EQ(position, 0.0);
}

using AxisUnitsTest = CMotionApiTest;

TEST_F(AxisUnitsTest, UnitsComeBackAsSet)
{
    CFakeAxis axis("U");
    const dev_hdl handle = axisHandleOf(&axis);
    int32_t prefix = 0, unit = 0, timeBase = 0;

    ASSERT_EQ(OXA_SetDefaultPosUnit(handle, -3, 1), 0);
    ASSERT_EQ(OXA_GetDefaultPosUnit(handle, &prefix, &unit), 0);
    EXPECT_EQ(prefix, -3);
    EXPECT_EQ(unit, 1);
    // A position unit has no time part, which shows as a denominator of one. Only the velocity
    // unit carries a time base, 60 for a minute.
    EXPECT_EQ(axis.siUnits()->positionUnit().denominator(), 1);

    ASSERT_EQ(OXA_SetDefaultVelUnit(handle, -3, 1, 60), 0);
    ASSERT_EQ(OXA_GetDefaultVelUnit(handle, &prefix, &unit, &timeBase), 0);
    EXPECT_EQ(prefix, -3);
    EXPECT_EQ(unit, 1);
    EXPECT_EQ(timeBase, 60);

    // The prefix is a signed byte: 253 is -3, 0x1FE is -2.
    ASSERT_EQ(OXA_SetDefaultPosUnit(handle, 253, 65), 0);
    ASSERT_EQ(OXA_GetDefaultPosUnit(handle, &prefix, &unit), 0);
    EXPECT_EQ(prefix, -3);
    EXPECT_EQ(unit, 65);
    // Bits above the low byte are dropped: 0x1FE is 510, its low byte 0xFE is 254, and 254 - 256
    // gives -2.
    ASSERT_EQ(OXA_SetDefaultVelUnit(handle, 0x1FE, 1, 1), 0);
    ASSERT_EQ(OXA_GetDefaultVelUnit(handle, &prefix, &unit, &timeBase), 0);
    EXPECT_EQ(prefix, -2);
}

TEST_F(AxisUnitsTest, UnitGovernsLaterPositionsAndVelocities)
{
    CFakeAxis axis("Metric");
    boost::property_tree::ptree entry;
    // With 1000 counts to the millimetre the raw 25000 is 25 mm, or 2.5 cm. The velocity entry
    // counts per minute: 6000000 / 1000 is 6000 mm/min, and divided by 60 that is 100 mm/s.
    entry.put("PositionUnitsPerRevolution", 1000);
    entry.put("VelocityUnitsPerRPM", 1000);
    entry.put("MaxVelocity", 6000000);  // 100 mm/s
    axis.setProperties(entry);
    const dev_hdl handle = axisHandleOf(&axis);
    axis.setRawCounter(25000);  // 25 mm

    // The counter was set before the unit. Changing the unit changes only how the position is
    // converted when read, not where the axis is.
    ASSERT_EQ(OXA_SetDefaultPosUnit(handle, -2, 1), 0);  // centimetres
    double value = 0.0;
    ASSERT_EQ(OXA_GetAxisPosIs(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 2.5);
    ASSERT_EQ(OXA_SetDefaultVelUnit(handle, -3, 1, 60), 0);  // mm/min
    ASSERT_EQ(OXA_GetAxisVelMax(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 6000.0);
}

} // namespace
} // namespace OrxTest
