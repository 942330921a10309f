// Single-axis motion and state: the maximum-velocity value, moves to a
// travel limit, the position counter, the flags, failing reads, and a pump's
// drive as an axis.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/pump/IPumpWithDrive.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/WaitFor.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace OrxTest {
namespace {

// 1000 counts a millimetre, 100 mm/s at most, travel from -20 to 80 mm.
void configure(CFakeAxis& axis)
{
    // The entries are in drive counts, while the tests work in millimetres and seconds: -20000 /
    // 1000 is -20 mm, 80000 / 1000 is 80 mm, and 6000000 / 1000 is 6000 mm/min, which is 100 mm/s.
    boost::property_tree::ptree entry;
    entry.put("PositionUnitsPerRevolution", 1000);
    entry.put("VelocityUnitsPerRPM", 1000);
    entry.put("MinPosition", -20000);
    entry.put("MaxPosition", 80000);
    entry.put("MaxVelocity", 6000000);
    axis.setProperties(entry);
}

using AxisMotionTest = CMotionApiTest;

// The value 4294967295.0 is replaced by the axis's own maximum before the move is passed on, here
// 100. A double holds it exactly, so its neighbour 4294967294.0 can be told apart and is not
// replaced.
TEST_F(AxisMotionTest, OnlyTheExactMaximumValueStandsForTheMaximumVelocity)
{
    CFakeAxis axis("M");
    configure(axis);
    const dev_hdl handle = axisHandleOf(&axis);
    double maximum = 0.0;
    ASSERT_EQ(OXA_GetAxisVelMax(handle, &maximum), 0);
    EXPECT_DOUBLE_EQ(maximum, 100.0);

    ASSERT_EQ(OXA_MoveToPos(handle, 5.0, 4294967295.0, 0), 0);
    EXPECT_EQ(axis.lastCommand().kind, CAxisCommand::MOVE_TO_POSITION);
    EXPECT_EQ(axis.lastCommand().velocity, maximum);
    ASSERT_EQ(OXA_MoveDistance(handle, 2.0, 4294967295.0, 0), 0);
    EXPECT_EQ(axis.lastCommand().kind, CAxisCommand::MOVE_DISTANCE);
    EXPECT_EQ(axis.lastCommand().velocity, maximum);

    // Any other value reaches the axis as it is, NaN included.
    for (double velocity : {4294967294.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(velocity);
        // The fake axis accepts velocities out of range and records them, so the test sees what
        // the C API hands over. The simulated axis refuses such values with -513.
        ASSERT_EQ(OXA_MoveDistance(handle, 1.0, velocity, 0xFFFFFFFFu), 0);
        const double received = axis.lastCommand().velocity;
        // NaN is unequal even to itself, so that case passes only when both sides are NaN.
        EXPECT_TRUE(received == velocity || (std::isnan(received) && std::isnan(velocity)));
    }
}

// The sign picks the travel limit and the magnitude becomes the speed: -30 is a move to -20 mm at
// 30 mm/s. Zero is not positive, so it goes to the minimum, at speed 0.
TEST_F(AxisMotionTest, MoveWithVelocityGoesToTheLimitInTheDirectionOfTheSign)
{
    CFakeAxis axis("V");
    configure(axis);
    const dev_hdl handle = axisHandleOf(&axis);
    double maximum = 0.0, minimum = 0.0;
    ASSERT_EQ(OXA_GetAxisPosMax(handle, &maximum), 0);
    ASSERT_EQ(OXA_GetAxisPosMin(handle, &minimum), 0);
    EXPECT_DOUBLE_EQ(maximum, 80.0);
    EXPECT_DOUBLE_EQ(minimum, -20.0);

    struct CCase
    {
        // The velocity passed in, then the target and speed expected in the recorded command.
        double velocity, target, speed;
    };
    for (const CCase c : {CCase{30.0, maximum, 30.0}, CCase{-30.0, minimum, 30.0},
                          CCase{0.0, minimum, 0.0}}) {
        SCOPED_TRACE(c.velocity);
        ASSERT_EQ(OXA_MoveWithVelocity(handle, c.velocity, 0), 0);
        EXPECT_EQ(axis.lastCommand().kind, CAxisCommand::MOVE_TO_POSITION);
        EXPECT_EQ(axis.lastCommand().value, c.target);
        EXPECT_EQ(axis.lastCommand().velocity, c.speed);
    }
    // The moves above are dropped from the record, so an empty list proves that a refused velocity
    // sends no command.
    axis.clearCommands();
    // Here the value does not stand for the maximum velocity. It is compared as a plain number, is
    // above 100 and is refused, just as the magnitude of -100.1 is.
    EXPECT_EQ(OXA_MoveWithVelocity(handle, 4294967295.0, 0), -513);
    EXPECT_EQ(OXA_MoveWithVelocity(handle, -100.1, 0), -513);
    EXPECT_TRUE(axis.commands().empty());
}

TEST_F(AxisMotionTest, PositionCounterHandsOutItsLow32Bits)
{
    CFakeAxis axis("Counter");
    const dev_hdl handle = axisHandleOf(&axis);
    int32_t counter = 0;
    // Four quarter turns of the 32-bit drive counter, then 5 more.
    for (std::uint32_t raw : {0x40000000u, 0x80000000u, 0xC0000000u, 5u}) {
        // The counter is read after each quarter turn. A jump from 0 straight to 5 would look like
        // five counts, while in quarter steps the passage from 0xC0000000 to 5 shows as a wrap.
        axis.setRawCounter(static_cast<std::int32_t>(raw));
        ASSERT_EQ(OXA_GetAxisPosCnt(handle, &counter), 0);
    }
    // The axis keeps the full count beyond 32 bits, 4294967296 + 5. The C API returns only its low
    // half, which is 5.
    EXPECT_EQ(axis.readPositionCounter(), (1LL << 32) + 5);
    EXPECT_EQ(counter, 5);

    CFakeAxis back("Back");
    back.setRawCounter(-1);
    ASSERT_EQ(OXA_GetAxisPosCnt(axisHandleOf(&back), &counter), 0);
    // The low 32 bits are read as signed, so one count below zero comes back as -1 and not as
    // 4294967295.
    EXPECT_EQ(counter, -1);
}

TEST_F(AxisMotionTest, FlagsAreOneOrZero)
{
    CFakeAxis axis("Flags");
    configure(axis);
    // In this mode a move takes time, so the flags can be asked while the axis is still running.
    axis.setMotion(CFakeAxis::CLOCKED);
    const dev_hdl handle = axisHandleOf(&axis);

    EXPECT_EQ(OXA_IsAxisEnabled(handle), 0);
    ASSERT_EQ(OXA_EnableAxis(handle), 0);
    EXPECT_EQ(OXA_IsAxisEnabled(handle), 1);
    ASSERT_EQ(OXA_DisableAxis(handle), 0);
    EXPECT_EQ(OXA_IsAxisEnabled(handle), 0);

    EXPECT_EQ(OXA_IsAxisInFaultState(handle), 0);
    axis.setFault(true);
    EXPECT_EQ(OXA_IsAxisInFaultState(handle), 1);
    ASSERT_EQ(OXA_ClearAxisFault(handle), 0);
    EXPECT_EQ(OXA_IsAxisInFaultState(handle), 0);

    // An axis that has not moved yet already answers 1 to both questions. Polling for the target
    // is meaningful only because the flags have dropped to 0 by the time the move call returns, as
    // checked below.
    EXPECT_EQ(OXA_IsAxisStopped(handle), 1);
    EXPECT_EQ(OXA_IsAxisTargetPosReached(handle), 1);
    // 80 mm at 1 mm/s: running when asked, stopped after the stop.
    ASSERT_EQ(OXA_MoveToPos(handle, 80.0, 1.0, 0), 0);
    EXPECT_EQ(OXA_IsAxisStopped(handle), 0);
    EXPECT_EQ(OXA_IsAxisTargetPosReached(handle), 0);
    double velocity = 0.0;
    ASSERT_EQ(OXA_GetAxisVelIs(handle, &velocity), 0);
    EXPECT_NEAR(velocity, 1.0, 1e-9);
    ASSERT_EQ(OXA_StopMoveOfAxis(handle), 0);
    EXPECT_EQ(OXA_IsAxisStopped(handle), 1);
    EXPECT_EQ(axis.stopCount(), 1);
}

// The refusal comes with its own code, -515, and a text that names the axis. The simulated axis
// does support the restore.
TEST_F(AxisMotionTest, RestoreWithoutCounterRecoveryIsRefusedByTheAxis)
{
    CFakeAxis axis("Plain");
    EXPECT_EQ(OXA_RestoreAxisPosCnt(axisHandleOf(&axis), 42), -515);
    EXPECT_EQ(lastError(), "Plain does not support position counter recovery");
}

TEST_F(AxisMotionTest, FailingMoveIsReportedAndASuccessLeavesTheText)
{
    CFakeAxis axis("Refusing");
    configure(axis);
    axis.setFailMoves(true);
    const dev_hdl handle = axisHandleOf(&axis);
    EXPECT_EQ(OXA_MoveToPos(handle, 1.0, 1.0, 0), -1);
    const std::string text = lastError();
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(text.rfind("Error 0x1 (1d)", 0), 0u) << text;
    double position = 0.0;
    ASSERT_EQ(OXA_GetAxisPosIs(handle, &position), 0);
    // A successful call does not clear the text, so the text says nothing about whether the latest
    // call failed. Only the result code does.
    EXPECT_EQ(lastError(), text);
}

using SimulatedAxisTest = CSimMotionTest;

TEST_F(SimulatedAxisTest, MaximumVelocityValueMovesToTheMaximumPosition)
{
    const dev_hdl lift = configuredAxis("Lift");
    ASSERT_EQ(OXA_EnableAxis(lift), 0);
    double maximum = 0.0;
    ASSERT_EQ(OXA_GetAxisPosMax(lift, &maximum), 0);
    ASSERT_EQ(OXA_MoveToPos(lift, maximum, OXA_MAXIMUM_VELOCITY, 0), 0) << lastError();
    // The move call returns before the axis arrives, so the position is read only after the flag
    // has turned to 1.
    ASSERT_TRUE(waitFor([&] { return OXA_IsAxisTargetPosReached(lift) == 1; }));
    double position = 0.0;
    ASSERT_EQ(OXA_GetAxisPosIs(lift, &position), 0);
    EXPECT_NEAR(position, maximum, 0.001);
}

TEST_F(SimulatedAxisTest, RefusedVelocityMovesNothing)
{
    const dev_hdl lift = configuredAxis("Lift");
    // Starting from 10 mm gives a known place, so that any movement towards 50 mm by a refused
    // call would show.
    ASSERT_EQ(OXA_MoveToPos(lift, 10.0, OXA_MAXIMUM_VELOCITY, 0), 0);
    ASSERT_TRUE(waitFor([&] { return OXA_IsAxisTargetPosReached(lift) == 1; }));
    // One is the neighbour of the maximum-velocity value, the other is negative. The direction of
    // a move to a position follows from the target, so a negative velocity is out of range and not
    // a reversed move.
    for (double velocity : {4294967294.0, -1.0}) {
        SCOPED_TRACE(velocity);
        EXPECT_EQ(OXA_MoveToPos(lift, 50.0, velocity, 0), -513);
        const std::string text = lastError();
        EXPECT_EQ(text.rfind("Cannot move Lift due velocity out of range.", 0), 0u) << text;
        EXPECT_EQ(OXA_IsAxisStopped(lift), 1);
        double position = 0.0;
        ASSERT_EQ(OXA_GetAxisPosIs(lift, &position), 0);
        EXPECT_NEAR(position, 10.0, 0.001);
    }
}

TEST_F(SimulatedAxisTest, RestoredCounterIsReadBack)
{
    const dev_hdl lift = configuredAxis("Lift");
    // The values include both signs, zero and the smallest 32-bit number. The counter below starts
    // at 1, which is not among them, so each match must come from the read.
    for (int32_t value : {-123456, 0, std::numeric_limits<int32_t>::min(), 777}) {
        SCOPED_TRACE(value);
        ASSERT_EQ(OXA_RestoreAxisPosCnt(lift, value), 0) << lastError();
        int32_t counter = 1;
        ASSERT_EQ(OXA_GetAxisPosCnt(lift, &counter), 0);
        EXPECT_EQ(counter, value);
    }
}

// This test opens the bus itself, without a fixture, because it needs the state between open and
// start. It must therefore also close the bus at its end.
TEST(SimulatedAxisBeforeStartTest, FailingReadLeavesTheOutput)
{
    ASSERT_EQ(OXB_Open(configFolder("sim_motion").c_str(), nullptr), 0) << lastError();
    // The simulated bus is not connected before OXB_Start.
    const dev_hdl lift = configuredAxis("Lift");
    double position = 3.5;
    const long result = OXA_GetAxisPosIs(lift, &position);
    EXPECT_LT(result, 0);
    // A failing read leaves the caller's variable as it was, so a caller that ignores the result
    // goes on with an old value.
    EXPECT_EQ(position, 3.5);
    EXPECT_FALSE(lastError().empty());
    int32_t counter = 9;
    EXPECT_LT(OXA_GetAxisPosCnt(lift, &counter), 0);
    EXPECT_EQ(counter, 9);
    EXPECT_EQ(OXB_Close(), 0);
}

using PumpDriveTest = CSimPumpsTest;

TEST_F(PumpDriveTest, APumpsDriveIsAnAxis)
{
    // The lookup gives the general pump interface. The cast yields null for a null result as well
    // as for a pump without a drive, so the check below must come before drive() is called.
    auto* pump = dynamic_cast<Orx::IPumpWithDrive*>(Orx::IPumpInterface::NameServer.lookup("Syringe"));
    ASSERT_NE(pump, nullptr);
    const dev_hdl drive = axisHandleOf(pump->drive());
    // The drive reached through the pump and the axis found by name must give one and the same
    // handle.
    EXPECT_EQ(drive, configuredAxis("SyringeDrive"));

    // The minimum starts at -1, so the 0.0 expected below has to be written by the call.
    double maximum = 0.0, minimum = -1.0;
    ASSERT_EQ(OXA_GetAxisVelMax(drive, &maximum), 0) << lastError();
    EXPECT_GT(maximum, 0.0);
    ASSERT_EQ(OXA_GetAxisPosMin(drive, &minimum), 0);
    EXPECT_EQ(minimum, 0.0);
    // The velocity is the maximum the drive has just reported, so the move stays in range whatever
    // the configuration sets.
    ASSERT_EQ(OXA_MoveToPos(drive, 4.0, maximum, 0), 0) << lastError();
    ASSERT_TRUE(waitFor([&] { return OXA_IsAxisTargetPosReached(drive) == 1; }));
    double position = 0.0;
    ASSERT_EQ(OXA_GetAxisPosIs(drive, &position), 0);
    EXPECT_NEAR(position, 4.0, 0.001);
}

} // namespace
} // namespace OrxTest
