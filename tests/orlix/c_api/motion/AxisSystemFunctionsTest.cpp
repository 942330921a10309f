// The axis-system functions on the test axis system: handles by index in
// name order and by exact name, axis handles, enabling, homing, XY moves and
// their position, stopping, and the bus C API's device functions on both
// kinds of handle.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "orlix/core/DeviceInterface.h"
#include "tests/support/TestAxisSystem.h"
#include "tests/support/WaitFor.h"

#include <cmath>
#include <limits>
#include <string>

namespace OrxTest {
namespace {

using AxisSystemFunctionsTest = CMotionApiTest;

// Both tests that inspect a log record compare its file field with this path exactly, so the
// expected text has to follow when the API's source file is moved or renamed.
const char* const kSource = "orlix/c_api/Orlix_MotionControl_API.cpp";

// Checks how an index maps to a handle and what an index past the end leaves behind: a zeroed
// handle and one error record, while the last-error text stays as marked.
TEST_F(AxisSystemFunctionsTest, SystemsByIndexInNameOrderAndARecordForIndexAtCount)
{
    // B is created before A on purpose: index 0 must still give A, which would fail if systems
    // were listed in the order of their creation.
    CTestAxisSystem b("B", 2);
    CTestAxisSystem a("A", 3);
    CLogCapture log("CApiLogger");
    markLastError();

    EXPECT_EQ(OXA_GetNoOfAxisSystems(), 2);
    // 77 is a preset that no expectation accepts, so both a real handle and the 0 of a failed call
    // must have been written by the function.
    dev_hdl handle = 77;
    ASSERT_EQ(OXA_GetAxisSystemHandle(0, &handle), 0);
    EXPECT_EQ(handle, systemHandleOf(&a));
    ASSERT_EQ(OXA_GetAxisSystemHandle(1, &handle), 0);
    EXPECT_EQ(handle, systemHandleOf(&b));
    // The handle is the axis-system part, not the device's address.
    EXPECT_NE(handle, deviceHandleOf(static_cast<Orx::IDeviceInterface*>(&b)));
    EXPECT_TRUE(errorRecords(log).empty());

    handle = 77;
    // With two systems the valid indices are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(OXA_GetAxisSystemHandle(2, &handle), -513);
    EXPECT_EQ(handle, 0);
    const std::vector<CLogRecord> records = errorRecords(log);
    // ASSERT rather than EXPECT, because the lines below read records[0], which must not happen on
    // an empty list.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Invalid axis system index 2 (max. index: 2)");
    EXPECT_EQ(records[0].file, kSource);
    EXPECT_NE(records[0].function.find("OXA_GetAxisSystemHandle"), std::string::npos)
        << records[0].function;
    EXPECT_EQ(lastError(), kUntouched);
}

// Needs a process in which no axis system is alive. The systems of the other tests are local
// objects and are gone when their test body ends, so the count is 0 here and even index 0 lies
// past the end.
TEST_F(AxisSystemFunctionsTest, NoSystemAtAll)
{
    CLogCapture log("CApiLogger");
    markLastError();
    EXPECT_EQ(OXA_GetNoOfAxisSystems(), 0);
    dev_hdl handle = 77;
    EXPECT_EQ(OXA_GetAxisSystemHandle(0, &handle), -513);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(log.count("Invalid axis system index 0 (max. index: 0)"), 1);
    handle = 77;
    EXPECT_EQ(OXA_LookupAxisSystemByName("A", &handle), -19);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(lastError(), kUntouched);
}

// A name must match in case and in full length. A miss is told by the result and the zeroed handle
// alone; no record is written and the last-error text stays.
TEST_F(AxisSystemFunctionsTest, LookupByExactName)
{
    CTestAxisSystem system("Gantry", 2);
    CLogCapture log("CApiLogger");
    markLastError();

    dev_hdl handle = 0;
    ASSERT_EQ(OXA_LookupAxisSystemByName("Gantry", &handle), 0);
    EXPECT_EQ(handle, systemHandleOf(&system));
    // Among these are names that differ only in case, one with a trailing space and one that is
    // just the beginning of the real name.
    for (const char* name : {"gantry", "GANTRY", "Gantry ", "Gan", ""}) {
        SCOPED_TRACE(name);
        handle = 77;
        EXPECT_EQ(OXA_LookupAxisSystemByName(name, &handle), -19);
        EXPECT_EQ(handle, 0);
    }
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(lastError(), kUntouched);
}

TEST_F(AxisSystemFunctionsTest, AxisHandlesBelowTheNumberOfAxes)
{
    CTestAxisSystem system("XYZ", 3);
    const dev_hdl handle = systemHandleOf(&system);
    CLogCapture log("CApiLogger");
    markLastError();

    EXPECT_EQ(OXA_GetAxisSystemAxisNumber(handle), 3);
    // Each handle is compared with that of the fake at the same index, so swapped axes would be
    // noticed as well as missing ones.
    for (uint8_t index = 0; index < 3; ++index) {
        dev_hdl axis = 0;
        ASSERT_EQ(OXA_GetAxisHandle(handle, index, &axis), 0);
        EXPECT_EQ(axis, axisHandleOf(system.fake(index)));
    }
    // 3 is the first index past the three axes and 255 the largest a uint8_t holds. Unlike a bad
    // system index, a bad axis index writes no log record.
    for (uint8_t index : {3, 255}) {
        dev_hdl axis = 77;
        EXPECT_EQ(OXA_GetAxisHandle(handle, index, &axis), -513);
        EXPECT_EQ(axis, 0);
    }
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(lastError(), kUntouched);
}

TEST_F(AxisSystemFunctionsTest, EnableHomeAndPollDisable)
{
    CTestAxisSystem system("Table", 2);
    const dev_hdl handle = systemHandleOf(&system);
    // The fault is set before enabling, on one axis only, so the loop below shows that OXA_Enable
    // clears a fault as well as enabling both axes.
    system.fake(1)->setFault(true);

    ASSERT_EQ(OXA_Enable(handle), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(system.fake(i)->isEnabled());
        EXPECT_FALSE(system.fake(i)->isInFaultState());
    }

    EXPECT_EQ(OXA_IsHomingPosAttained(handle), 0);
    // OXA_FindHome only starts the homing. The attained flag stays 0 while homing is pending and
    // turns 1 after completeHoming(), which the test calls itself; the answer is polled because it
    // need not change at once.
    ASSERT_EQ(OXA_FindHome(handle), 0);
    EXPECT_TRUE(system.isHomingPending());
    EXPECT_EQ(OXA_IsHomingPosAttained(handle), 0);
    system.completeHoming();
    EXPECT_TRUE(waitFor([&] { return OXA_IsHomingPosAttained(handle) == 1; }));

    ASSERT_EQ(OXA_Disable(handle), 0);
    EXPECT_FALSE(system.fake(0)->isEnabled());
    EXPECT_FALSE(system.fake(1)->isEnabled());
}

// Runs two moves in a row on the same system, the second starting where the first ended, and
// follows each from the passed factor to the position read back.
TEST_F(AxisSystemFunctionsTest, MoveToPosXYReachesItsTargetWithTheFactorUnchanged)
{
    CTestAxisSystem system("Stage", 2, CFakeAxis::CLOCKED);
    const dev_hdl handle = systemHandleOf(&system);
    struct CMove
    {
        double factor, x, y;
    };
    // 0.5 gives half of kMaxVelocity. 1.001 is the highest factor accepted: the system must
    // receive it as 1.001, while the axis velocity is capped, since min(1.001 * max, max) is max.
    for (const CMove move : {CMove{0.5, 10.0, -5.0}, CMove{1.001, -3.0, 7.5}}) {
        SCOPED_TRACE(move.factor);
        ASSERT_EQ(OXA_MoveToPosXY(handle, move.x, move.y, move.factor, 0), 0) << lastError();
        // The system gets the factor itself and derives each velocity.
        ASSERT_FALSE(system.speedFactors().empty());
        EXPECT_EQ(system.speedFactors().back(), move.factor);
        const double velocity =
            std::min(move.factor * CTestAxisSystem::kMaxVelocity, CTestAxisSystem::kMaxVelocity);
        EXPECT_DOUBLE_EQ(system.fake(0)->lastCommand().velocity, velocity);

        // The position is read only once the target is reported as reached; a clocked axis would
        // otherwise be read in the middle of its move.
        EXPECT_TRUE(waitFor([&] { return OXA_IsTargetPosReached(handle) == 1; }));
        double x = 0.0, y = 0.0;
        ASSERT_EQ(OXA_GetActualPostitionXY(handle, &x, &y), 0);
        EXPECT_NEAR(x, move.x, 0.001);
        EXPECT_NEAR(y, move.y, 0.001);
    }
}

// One OXA_StopMove has to end both a running XY move and a pending homing, so both are started
// before it is called.
TEST_F(AxisSystemFunctionsTest, TargetReachedAnswersOneOrZeroAndStopEndsMovesAndHoming)
{
    CTestAxisSystem system("Slow", 2, CFakeAxis::CLOCKED);
    const dev_hdl handle = systemHandleOf(&system);
    // 200 mm at 10 mm/s: still running when it is stopped.
    ASSERT_EQ(OXA_MoveToPosXY(handle, 100.0, -100.0, 0.1, 0), 0);
    EXPECT_EQ(OXA_IsTargetPosReached(handle), 0);
    ASSERT_EQ(OXA_FindHome(handle), 0);

    ASSERT_EQ(OXA_StopMove(handle), 0);
    EXPECT_EQ(system.fake(0)->stopCount(), 1);
    EXPECT_EQ(system.fake(1)->stopCount(), 1);
    EXPECT_FALSE(system.isHomingPending());
    // The answer is 1 although the target was not reached: x is still below 100 and y above -100.
    // After a stop, 1 therefore means that no move is running, not that the axes arrived.
    EXPECT_EQ(OXA_IsTargetPosReached(handle), 1);
    double x = 0.0, y = 0.0;
    ASSERT_EQ(OXA_GetActualPostitionXY(handle, &x, &y), 0);
    EXPECT_LT(x, 100.0);
    EXPECT_GT(y, -100.0);
}

// When the system fails to read its position, the caller's values survive, and the same text
// appears as last error and as log message.
TEST_F(AxisSystemFunctionsTest, FailingPositionReadLeavesBothOutputs)
{
    CTestAxisSystem system("Broken", 2);
    system.setFailPositionReads(true);
    CLogCapture log("CApiLogger");
    double x = 7.5, y = 8.5;
    EXPECT_EQ(OXA_GetActualPostitionXY(systemHandleOf(&system), &x, &y), -5);
    EXPECT_EQ(x, 7.5);
    EXPECT_EQ(y, 8.5);
    const std::string text = lastError();
    // rfind with start position 0 can match only at the beginning, so this tests a prefix. The
    // text begins with the error number 5 in hex and decimal; the call returns it negated, as -5.
    EXPECT_EQ(text.rfind("Error 0x5 (5d)", 0), 0u) << text;
    const std::vector<CLogRecord> records = errorRecords(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, text);
    EXPECT_EQ(records[0].file, kSource);
}

TEST_F(AxisSystemFunctionsTest, SpeedFactorIsCheckedFirstAndOnlyTheRangeCounts)
{
    CTestAxisSystem system("Checked", 2);
    const dev_hdl handle = systemHandleOf(&system);
    CLogCapture log("CApiLogger");
    markLastError();
    // NaN makes each ordered comparison false, so a check that only asks for factor <= 0 or factor
    // > limit would let it through. 1.002 lies just above the accepted 1.001.
    for (double factor : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), 1.002,
                          std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(factor);
        EXPECT_EQ(OXA_MoveToPosXY(handle, 1.0, 1.0, factor, 0), -22);
        // The handle is not looked at: 0 gives the same answer, silently.
        EXPECT_EQ(OXA_MoveToPosXY(0, 1.0, 1.0, factor, 0), -22);
    }
    // A refused factor never gets as far as the system, and no axis command is issued.
    EXPECT_TRUE(system.speedFactors().empty());
    EXPECT_TRUE(system.fake(0)->commands().empty());
    EXPECT_TRUE(log.records().empty());
    EXPECT_EQ(lastError(), kUntouched);

    // The last argument has all 32 bits set and does not affect the result. With it goes the upper
    // limit 1.001, and below comes the smallest positive normal double, so zero is excluded but
    // values just above it are not.
    EXPECT_EQ(OXA_MoveToPosXY(handle, 1.0, 1.0, 1.001, 0xFFFFFFFFu), 0);
    EXPECT_EQ(OXA_MoveToPosXY(handle, 1.0, 1.0, std::numeric_limits<double>::min(), 0), 0);
    EXPECT_EQ(system.speedFactors().size(), 2u);
}

// With one axis there is no Y to move. The call is refused as a whole with -95, and the X axis
// gets no command either.
TEST_F(AxisSystemFunctionsTest, XYMoveOfASingleAxisSystemIsNotSupported)
{
    CTestAxisSystem system("Single", 1);
    EXPECT_EQ(OXA_MoveToPosXY(systemHandleOf(&system), 1.0, 1.0, 0.5, 0), -95);
    EXPECT_TRUE(system.fake(0)->commands().empty());
}

// The bus functions accept the handle of a system and that of one of its axes, and each handle
// yields its own device's name.
TEST_F(AxisSystemFunctionsTest, BusDeviceFunctionsTakeSystemAndAxisHandles)
{
    CTestAxisSystem system("Portal", 2);
    char name[16] = {};
    // The buffer starts zeroed and its size is passed as one less, so 15 copied characters would
    // still be followed by a terminator for EXPECT_STREQ.
    ASSERT_EQ(OXB_GetDevName(systemHandleOf(&system), name, sizeof name - 1), 0) << lastError();
    EXPECT_STREQ(name, "Portal");
    ASSERT_EQ(OXB_GetDevName(axisHandleOf(system.fake(1)), name, sizeof name - 1), 0)
        << lastError();
    EXPECT_STREQ(name, "Portal_Y");
    EXPECT_EQ(OXB_IsSimulated(systemHandleOf(&system)), 0);
}

} // namespace
} // namespace OrxTest
