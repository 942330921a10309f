// Bad input to the motion-control C API, one table: what each call answers,
// which last-error text it leaves, which record it writes on "CApiLogger",
// and (inside the calls) that it writes no output and moves nothing.
#include "tests/orlix/c_api/motion/MotionApiTestSupport.h"

#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/TestAxisSystem.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

// Tells AnswersAsListed which check to make on the error records captured during the call. The
// last-error text is checked separately, so a row can expect a text without a record, or a record
// without a text.
enum eRecord
{
    NO_RECORD,
    FRAME_RECORD,  // one ERROR record that ends with the last-error text
    INDEX_RECORD   // one ERROR record "Invalid axis system index ..."
};

// The rows are built before a fixture exists, so they cannot hold handles themselves. SetUp fills
// this struct for each run and the test passes it into the row's call.
struct CHandles
{
    dev_hdl drive;   // simulated axis "SyringeDrive" of the configuration
    dev_hdl pump;    // pump "Syringe"
    dev_hdl system;  // the test axis system "Bench" (two axes)
    dev_hdl plain;   // a fake axis "Plain": no homing, no counter recovery
};

// One row of the table. The call returns the API's result for comparison and makes its own checks
// on outputs and motion, because only it knows which variables it passed in.
struct CBadInputCase
{
    const char* name;
    std::function<long(const CHandles&)> call;
    long result;
    std::optional<std::string> lastError;  // nullopt: the text stays as it was
    eRecord record;
    // Set only for the velocity refusals; elsewhere the whole text must match.
    bool textIsPrefix = false;  // the axis's text goes on with the range
};

// Named in test output by its row name.
void PrintTo(const CBadInputCase& row, std::ostream* os)
{
    *os << row.name;
}


const std::string kNullPointer = "Invalid null pointer parameter";
// Contains the axis name, so the rows that use it must move h.drive.
const std::string kVelocityText = "Cannot move SyringeDrive due velocity out of range.";

// Starts from NaN, which compares unequal even to itself: if the read fails without writing, the
// comparison in refusedMove fails too instead of passing on two equal defaults.
double positionOf(dev_hdl axis)
{
    double position = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(OXA_GetAxisPosIs(axis, &position), 0);
    return position;
}

// A move the axis refuses: it returns the result and checks that the axis
// stands where it stood.
long refusedMove(const std::function<long()>& move, dev_hdl axis)
{
    // The position is taken before the move for comparison. The queries after it succeed and must
    // leave the last-error text alone, because the test reads the text of the refused move only
    // when this helper has returned.
    const double before = positionOf(axis);
    const long result = move();
    EXPECT_EQ(OXA_IsAxisStopped(axis), 1);
    EXPECT_EQ(positionOf(axis), before);
    return result;
}

// For calls that must not write their output on failure. 6.25 is exact in binary, so plain
// equality is enough.
long doubleUntouched(const std::function<long(double*)>& call)
{
    double value = 6.25;
    const long result = call(&value);
    EXPECT_EQ(value, 6.25);
    return result;
}

// The counterpart for functions that hand out a handle: on failure they do write, setting the
// output to 0, so a caller cannot go on with an old value.
long handleZeroed(const std::function<long(dev_hdl*)>& call)
{
    dev_hdl handle = 77;
    const long result = call(&handle);
    EXPECT_EQ(handle, 0);
    return result;
}

long bufferUntouched(const std::function<long(char*)>& call)
{
    // Eight bytes without a terminator, hence the explicit length in the comparison. Calls using
    // this helper with a positive size must not pass more than 8.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    const long result = call(buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '#'));
    return result;
}

// Builds the rows in order of what is wrong: the handle, the speed factor, the index, the
// velocity, a refusal by the device, then buffers and pointers. Each result and text is written
// out, so a changed error code or wording shows up as a failing row.
std::vector<CBadInputCase> badInputCases()
{
    const std::string notSystem = "The given device handle is not an axis system handle.";
    const std::string notAxis = "The given device handle is not an axis handle.";
    // Captured by value in FactorNaN, because the row's call runs long after this function has
    // returned.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        // Axis-system handles
        {"SystemZeroAxisNumber", [](const CHandles&) { return OXA_GetAxisSystemAxisNumber(0); },
         -22, notSystem, NO_RECORD},
        {"SystemZeroAxisHandle",
         [](const CHandles&) {
             return handleZeroed([](dev_hdl* axis) { return OXA_GetAxisHandle(0, 0, axis); });
         },
         -22, notSystem, NO_RECORD},
        {"SystemZeroEnable", [](const CHandles&) { return OXA_Enable(0); }, -22, notSystem,
         NO_RECORD},
        {"SystemZeroPositionXY",
         [](const CHandles&) {
             // The helper watches only x, so y needs its own preset and check.
             double y = 2.5;
             const long result = doubleUntouched(
                 [&](double* x) { return OXA_GetActualPostitionXY(0, x, &y); });
             EXPECT_EQ(y, 2.5);
             return result;
         },
         -22, notSystem, NO_RECORD},
        {"AxisAsSystem", [](const CHandles& h) { return OXA_IsHomingPosAttained(h.drive); }, -22,
         notSystem, NO_RECORD},
        {"PumpAsSystem", [](const CHandles& h) { return OXA_StopMove(h.pump); }, -22, notSystem,
         NO_RECORD},
        // Axis handles
        {"AxisZeroHoming",
         [](const CHandles&) {
             return doubleUntouched([](double* v) { return OXA_GetAxisHomingSwitchSpeed(0, v); });
         },
         -22, notAxis, NO_RECORD},
        {"AxisZeroUnits",
         [](const CHandles&) {
             // Three nines make 27; if a single output were overwritten with another value, the
             // sum would change.
             int32_t prefix = 9, unit = 9, timeBase = 9;
             const long result = OXA_GetDefaultVelUnit(0, &prefix, &unit, &timeBase);
             EXPECT_EQ(prefix + unit + timeBase, 27);
             return result;
         },
         -22, notAxis, NO_RECORD},
        {"AxisZeroSetUnit", [](const CHandles&) { return OXA_SetDefaultPosUnit(0, -3, 1); }, -22,
         notAxis, NO_RECORD},
        {"AxisZeroMove", [](const CHandles&) { return OXA_MoveToPos(0, 1.0, 1.0, 0); }, -22,
         notAxis, NO_RECORD},
        {"AxisZeroFlag", [](const CHandles&) { return OXA_IsAxisEnabled(0); }, -22, notAxis,
         NO_RECORD},
        {"AxisZeroDeviceError",
         [](const CHandles&) {
             // The preset 9 shows that no code is stored, not even 0, which a caller could read as
             // the absence of an error.
             int32_t error = 9;
             const long result = OXA_ReadLastAxisDevErr(0, &error);
             EXPECT_EQ(error, 9);
             return result;
         },
         -22, notAxis, NO_RECORD},
        {"AxisZeroErrorText",
         [](const CHandles&) {
             return bufferUntouched([](char* b) { return OXA_GetDevErrMsg(0, 1, b, 8); });
         },
         -22, notAxis, NO_RECORD},
        {"AxisAfterClose",
         [](const CHandles& h) {
             // The handle is fetched while the configuration is open and used after the close,
             // where it must be refused like 0. The configuration is opened again before
             // returning, because SetUp of a later row looks up SyringeDrive and Syringe.
             EXPECT_EQ(OXB_Close(), 0);
             const long result =
                 doubleUntouched([&](double* v) { return OXA_GetAxisPosIs(h.drive, v); });
             openAndStart(configFolder("sim_pumps"));
             return result;
         },
         -22, notAxis, NO_RECORD},
        {"PumpAsAxis",
         [](const CHandles& h) {
             return doubleUntouched([&](double* v) { return OXA_GetAxisVelMax(h.pump, v); });
         },
         -22, notAxis, NO_RECORD},
        {"SystemAsAxis", [](const CHandles& h) { return OXA_EnableAxis(h.system); }, -22, notAxis,
         NO_RECORD},
        {"UnknownAddressAsAxis",
         [](const CHandles&) {
             // The address of a local double stands for a non-zero handle that belongs to no
             // device. It gets the same answer as 0, so being non-zero is not enough to pass as an
             // axis.
             double somewhere = 0.0;
             return OXA_StopMoveOfAxis(handleOf(reinterpret_cast<Orx::INameServedObject*>(&somewhere)));
         },
         -22, notAxis, NO_RECORD},
        // Speed factors: checked first, silently
        {"FactorZero", [](const CHandles& h) { return OXA_MoveToPosXY(h.system, 1, 1, 0.0, 0); },
         -22, std::nullopt, NO_RECORD},
        {"FactorNegative",
         [](const CHandles& h) { return OXA_MoveToPosXY(h.system, 1, 1, -0.5, 0); }, -22,
         std::nullopt, NO_RECORD},
        {"FactorNaN", [nan](const CHandles& h) { return OXA_MoveToPosXY(h.system, 1, 1, nan, 0); },
         -22, std::nullopt, NO_RECORD},
        {"FactorAboveLimit",
         [](const CHandles& h) { return OXA_MoveToPosXY(h.system, 1, 1, 1.002, 0); }, -22,
         std::nullopt, NO_RECORD},
        {"FactorAtLimitPasses",
         [](const CHandles& h) { return OXA_MoveToPosXY(h.system, 1, 1, 1.001, 0); }, 0,
         std::nullopt, NO_RECORD},
        // Indices
        {"SystemIndexAtCount",
         [](const CHandles&) {
             // The index is computed from the current count, so it is the first invalid one
             // however many systems exist when the row runs.
             return handleZeroed([](dev_hdl* s) {
                 return OXA_GetAxisSystemHandle(static_cast<uint8_t>(OXA_GetNoOfAxisSystems()), s);
             });
         },
         -513, std::nullopt, INDEX_RECORD},
        {"AxisIndexAtNumber",
         [](const CHandles& h) {
             // Bench has the axes 0 and 1, so index 2 is the first past the end. The handle is
             // zeroed, but no record is written, in contrast to the row above.
             return handleZeroed([&](dev_hdl* a) { return OXA_GetAxisHandle(h.system, 2, a); });
         },
         -513, std::nullopt, NO_RECORD},
        // Velocities the axis refuses
        {"MoveBelowTheMaximumValue",
         [](const CHandles& h) {
             // 4294967294 is 2^32 - 2, one less than the value in MoveWithTheMaximumValue. A
             // double holds both exactly, so the two rows really pass different velocities.
             return refusedMove([&] { return OXA_MoveToPos(h.drive, 5.0, 4294967294.0, 0); },
                                h.drive);
         },
         -513, kVelocityText, FRAME_RECORD, true},
        {"MoveAtNegativeVelocity",
         [](const CHandles& h) {
             // The sign of the velocity does not choose a direction in a move to a position; a
             // negative one is refused.
             return refusedMove([&] { return OXA_MoveToPos(h.drive, 5.0, -1.0, 0); }, h.drive);
         },
         -513, kVelocityText, FRAME_RECORD, true},
        {"MoveWithTheMaximumValue",
         [](const CHandles& h) {
             // Uses the velocity move instead of the positioning move, so both ways of starting
             // the axis are covered by the same refusal text.
             return refusedMove([&] { return OXA_MoveWithVelocity(h.drive, 4294967295.0, 0); },
                                h.drive);
         },
         -513, kVelocityText, FRAME_RECORD, true},
        // Refusals of the unit converter and of the axis
        {"VelocityUnitWithoutTimeBase",
         [](const CHandles& h) {
             // The result is kept while the unit is read back, since a refused unit must leave the
             // old one in force. timeBase starts at 0, so the expected 1 can only come from the
             // axis.
             const long result = OXA_SetDefaultVelUnit(h.plain, -3, 1, 0);
             int32_t prefix = 0, unit = 0, timeBase = 0;
             EXPECT_EQ(OXA_GetDefaultVelUnit(h.plain, &prefix, &unit, &timeBase), 0);
             EXPECT_EQ(timeBase, 1) << "the unit changed";
             return result;
         },
         -515, std::string("Time base 0 of a rate unit must be positive"), FRAME_RECORD},
        {"RestoreWithoutCounterRecovery",
         [](const CHandles& h) { return OXA_RestoreAxisPosCnt(h.plain, 5); }, -515,
         std::string("Plain does not support position counter recovery"), FRAME_RECORD},
        {"HomingWithoutHomingInterface",
         [](const CHandles& h) { return OXA_SetAxisHomingOffset(h.plain, 1.0); }, -95,
         std::string("Axis Plain has no homing interface."), NO_RECORD},
        {"MarkerQueryOnSimulatedAxis",
         [](const CHandles& h) { return OXA_IsPosMarkerSupported(h.drive); }, 0, std::nullopt,
         NO_RECORD},
        // Buffers and pointers
        {"ErrorTextNegativeSize",
         [](const CHandles& h) {
             // The buffer itself is valid, which leaves the size of -1 as the only reason for the
             // refusal.
             return bufferUntouched([&](char* b) { return OXA_GetDevErrMsg(h.drive, 1, b, -1); });
         },
         -22, std::string("Invalid buffer size parameter"), NO_RECORD},
        {"ErrorTextNullBuffer",
         [](const CHandles& h) { return OXA_GetDevErrMsg(h.drive, 1, nullptr, 5); }, -22,
         std::string("Invalid buffer parameter"), NO_RECORD},
        {"NullPosition", [](const CHandles& h) { return OXA_GetAxisPosIs(h.drive, nullptr); },
         -22, kNullPointer, NO_RECORD},
        {"NullY",
         [](const CHandles& h) {
             // x is a valid pointer and still must not be written: a null y has to be noticed
             // before the first output is stored.
             return doubleUntouched(
                 [&](double* x) { return OXA_GetActualPostitionXY(h.system, x, nullptr); });
         },
         -22, kNullPointer, NO_RECORD},
        {"NullUnitCode",
         [](const CHandles& h) {
             // Same rule for the units: the valid prefix output keeps its 9 when the other pointer
             // is null.
             int32_t prefix = 9;
             const long result = OXA_GetDefaultPosUnit(h.drive, &prefix, nullptr);
             EXPECT_EQ(prefix, 9);
             return result;
         },
         -22, kNullPointer, NO_RECORD},
        {"NullAxisName",
         [](const CHandles&) {
             // The name is null but the output pointer is valid, so the handle is still set to 0.
             return handleZeroed([](dev_hdl* a) { return OXA_LookupAxisByName(nullptr, a); });
         },
         -22, kNullPointer, NO_RECORD},
        {"NullSystemHandleOut",
         [](const CHandles&) { return OXA_LookupAxisSystemByName("Bench", nullptr); }, -22,
         kNullPointer, NO_RECORD},
        {"NullSystemHandleByIndex",
         [](const CHandles&) { return OXA_GetAxisSystemHandle(0, nullptr); }, -22, kNullPointer,
         NO_RECORD},
    };
}

// Supplies the configured drive and pump together with a test system and a plain fake axis that
// are created anew for each row, so commands or unit changes of one row cannot reach the next.
class MotionApiBadInputTest : public CSimPumpsTest,
                              public ::testing::WithParamInterface<CBadInputCase>
{
protected:
    void SetUp() override
    {
        m_system = std::make_unique<CTestAxisSystem>("Bench", 2);
        m_plain = std::make_unique<CFakeAxis>("Plain");
        m_handles.drive = configuredAxis("SyringeDrive");
        // Looked up through the name server of the pump interface; the rows use this handle as a
        // real device of the wrong kind.
        m_handles.pump = handleOf(Orx::IPumpInterface::NameServer.lookup("Syringe"));
        m_handles.system = systemHandleOf(m_system.get());
        m_handles.plain = axisHandleOf(m_plain.get());
    }

    // The fixture owns both objects. Their handles in m_handles are good for one row only, as the
    // objects are destroyed together with the fixture.
    std::unique_ptr<CTestAxisSystem> m_system;
    std::unique_ptr<CFakeAxis> m_plain;
    CHandles m_handles{};
};

// Runs one row and compares result, last-error text and error records. The log capture and the
// marked text are set up just before the call, so what SetUp did is not counted.
TEST_P(MotionApiBadInputTest, AnswersAsListed)
{
    const CBadInputCase& row = GetParam();
    CLogCapture log("CApiLogger");
    markLastError();

    EXPECT_EQ(row.call(m_handles), row.result);

    const std::string text = lastError();
    // A row without a text expects the marker set above, which proves that the call left the last
    // error alone.
    const std::string expected = row.lastError.value_or(kUntouched);
    if (row.textIsPrefix)
        EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    else
        EXPECT_EQ(text, expected);

    const std::vector<CLogRecord> records = errorRecords(log);
    switch (row.record) {
    case NO_RECORD:
        // front() is evaluated only when the expectation fails, that is, when there is a first
        // record.
        EXPECT_TRUE(records.empty()) << records.front().message;
        break;
    case FRAME_RECORD:
        ASSERT_EQ(records.size(), 1u);
        // The record may carry more in front of the last-error text, so only its tail is compared.
        // With a message of 90 characters and a text of 60, the comparison starts at position 30.
        EXPECT_GE(records[0].message.size(), text.size());
        EXPECT_EQ(records[0].message.compare(records[0].message.size() - text.size(),
                                             std::string::npos, text),
                  0)
            << records[0].message;
        break;
    case INDEX_RECORD:
        ASSERT_EQ(records.size(), 1u);
        // Only the beginning is compared, because the numbers that follow depend on how many
        // systems exist.
        EXPECT_EQ(records[0].message.rfind("Invalid axis system index ", 0), 0u);
        break;
    }
    // Commands on the first axis of Bench are allowed only in a row that expects 0, such as
    // FactorAtLimitPasses; any other row must have left it without one.
    EXPECT_TRUE(m_system->fake(0)->commands().empty() || row.result == 0);
}

// The row name becomes the last part of the test name, as in
// Table/MotionApiBadInputTest.AnswersAsListed/FactorNaN. GoogleTest requires these names to be
// unique and without spaces or punctuation, so new rows have to keep to that.
INSTANTIATE_TEST_SUITE_P(Table, MotionApiBadInputTest, ::testing::ValuesIn(badInputCases()),
                         [](const ::testing::TestParamInfo<CBadInputCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace OrxTest
