// Bad input to the controller and I/O C APIs, one table: what each call
// answers, which last-error text it leaves, whether it writes a record, and
// that it writes no output. Rows run on config/sim_io, open or closed again.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace OrxTest {
namespace {

// Runs the C API with bad arguments from one table, where a row holds a closure to run, the return
// code to expect, and the last-error text and log record to expect. Suite set-up opens
// config/sim_io and fills this struct with real handles, and the closed suite then closes again,
// so its rows pass handles that were once good. rowsIn sorts the rows by state into the two
// suites, and check runs one row between planting a known error text and comparing what is left.
// Small wrappers start the out-parameters at known values and check them after the call. The
// struct is shared by both suites and refilled by each set-up.
struct CHandles
{
    dev_hdl pressure = 0;     // analog in
    dev_hdl heater = 0;       // analog out, 0 to 10
    dev_hdl door = 0;         // digital in
    dev_hdl stirrer = 0;      // digital out
    dev_hdl temperature = 0;  // controller channel
};

// Decides which suite runs a row. Only these two values are passed to rowsIn below, so rows with a
// further value would drop out silently until a suite is instantiated for it.
enum eState
{
    OPEN,            // config/sim_io is open
    CLOSED           // it was open when the handles were taken, and is closed
};

// The rows are built before any suite set-up has run, so a row cannot hold a handle itself. That
// is why call takes the handles as an argument and gets them only when the test runs.
struct CBadInputCase
{
    const char* name;
    eState state;
    std::function<long(const CHandles&)> call;
    long result;
    std::optional<std::string> lastError;  // nullopt: the earlier text stays
    // In the rows an empty pair of braces gives nullopt here and in lastError, not an empty
    // string. For this field nullopt demands that no record is written at all.
    std::optional<std::string> record;     // the one CApiLogger record, if any
};

// googletest finds this overload through the argument's namespace and prints the row by name in
// failure messages, since it has no other way to show the closure.
void PrintTo(const CBadInputCase& row, std::ostream* os)
{
    *os << row.name;
}

// Compared exactly, which works because 42 has an exact binary form. The heater's range of 0 to 10
// keeps 42 from being a real output value that would pass for an untouched one.
const double kUntouched = 42.0;

// Out-parameters that must come back as they went in.
long readInput(dev_hdl handle)
{
    double value = kUntouched;
    const long result = OXAIO_ReadInput(handle, &value);
    EXPECT_EQ(value, kUntouched);
    return result;
}

long outputValue(dev_hdl handle)
{
    double value = kUntouched;
    const long result = OXAIO_GetOutputValue(handle, &value);
    EXPECT_EQ(value, kUntouched);
    return result;
}

// Both out-parameters are checked, so a call that fills the first and then refuses is caught too.
long inputScaling(dev_hdl handle)
{
    double factor = kUntouched;
    double offset = kUntouched;
    const long result = OXAIO_GetInputSwScalingParam(handle, &factor, &offset);
    EXPECT_EQ(factor, kUntouched);
    EXPECT_EQ(offset, kUntouched);
    return result;
}

// The size is passed on as given and is not tied to the 8 bytes of the buffer, so that a row can
// send -1. A row must not send more than 8, or the call would be allowed to write past the end.
long analogName(dev_hdl handle, int32_t size)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    const long result = OXAIO_GetChanName(handle, buffer, size);
    // The buffer has no terminator, so the string is built with an explicit length. A single zero
    // written to the first byte already makes the comparison fail.
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");
    return result;
}

long analogDevice(dev_hdl handle)
{
    // Starts at a value other than 0, so that a handle cleared by the call differs from one left
    // alone.
    dev_hdl device = 5;
    const long result = OXAIO_GetAnalogIoDevice(handle, &device);
    EXPECT_EQ(device, 5);
    return result;
}

long digitalName(dev_hdl handle, int32_t size)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    const long result = OXDIO_GetChanName(handle, buffer, size);
    EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");
    return result;
}

// A look-up that sets its handle to 0 before it fails.
template <class Call> long lookupClears(Call call)
{
    // Starting at 5 makes the clearing visible; from 0, a call that never touches the handle would
    // pass as well.
    dev_hdl handle = 5;
    const long result = call(&handle);
    EXPECT_EQ(handle, 0);
    return result;
}

// Writes a value that must be refused, then reads the output back to see that the old one
// survived. It relies on the 1.5 written in the set-up of the open suite, so no row of that suite
// may change the heater successfully.
long writeHeaterAndCheck(dev_hdl heater, double value)
{
    const long result = OXAIO_WriteOutput(heater, value);
    double kept = kUntouched;
    EXPECT_EQ(OXAIO_GetOutputValue(heater, &kept), 0);
    EXPECT_EQ(kept, 1.5);
    return result;
}

// Needs an open configuration. The checks are EXPECT because ASSERT cannot be used in a function
// that returns a value, so a failed look-up is reported but does not stop the set-up.
CHandles takeHandles()
{
    CHandles handles;
    EXPECT_EQ(OXAIO_LookupInChanByName("Pressure", &handles.pressure), 0);
    EXPECT_EQ(OXAIO_LookupOutChanByName("Heater", &handles.heater), 0);
    EXPECT_EQ(OXDIO_LookupInChanByName("DoorClosed", &handles.door), 0);
    EXPECT_EQ(OXDIO_LookupOutChanByName("Stirrer", &handles.stirrer), 0);
    EXPECT_EQ(OXC_LookupChanByName("Temperature", &handles.temperature), 0);
    return handles;
}

// The rows of one state share one opening of config/sim_io.
class CIoBadInputTest : public ::testing::TestWithParam<CBadInputCase>
{
protected:
    // Static because googletest builds a new fixture object for each test, while the handles are
    // taken once in the static suite set-up.
    static CHandles s_handles;

    // Clears the text that check planted or the row left, so that it does not reach the next test.
    void TearDown() override { OXB_SetLastErrorString(""); }

    // The text is planted first and the capture created just before the call, so that the records
    // compared are those of the call. For a row without a text of its own, value_or turns the
    // expectation into the planted text, which proves that the call did not touch it.
    void check(const CBadInputCase& row)
    {
        OXB_SetLastErrorString(kEarlierText);
        CLogCapture records("CApiLogger");
        EXPECT_EQ(row.call(s_handles), row.result);
        EXPECT_EQ(lastError(), row.lastError.value_or(kEarlierText));
        if (row.record) {
            // Comparing whole vectors fails on a missing record, a different one and a second one
            // alike.
            EXPECT_EQ(records.messages(), std::vector<std::string>{*row.record});
        } else {
            EXPECT_TRUE(records.messages().empty());
        }
    }
};

CHandles CIoBadInputTest::s_handles;

// Open and started; the heater holds 1.5.
class COpenIoBadInputTest : public CIoBadInputTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(OXB_Open(simIoConfigFolder().c_str(), nullptr), 0);
        ASSERT_EQ(OXB_Start(), 0);
        s_handles = takeHandles();
        // Lies within the heater's limits and is the value that writeHeaterAndCheck expects to
        // find afterwards.
        ASSERT_EQ(OXAIO_WriteOutput(s_handles.heater, 1.5), 0);
    }
    // Closes only after the last row of the suite, because all its rows use the same handles.
    static void TearDownTestSuite() { OXB_Close(); }
};

// Opened, the handles taken, and closed again.
class CClosedIoBadInputTest : public CIoBadInputTest
{
protected:
    // The look-ups must come before the close. Afterwards s_handles still holds the old numbers,
    // which is just what the rows need, and nothing is left open for a suite tear-down to close.
    static void SetUpTestSuite()
    {
        ASSERT_EQ(OXB_Open(simIoConfigFolder().c_str(), nullptr), 0);
        s_handles = takeHandles();
        ASSERT_EQ(OXB_Close(), 0);
    }
};

TEST_P(COpenIoBadInputTest, AnswersLeavesTheTextAndWritesNothing)
{
    check(GetParam());
}

// The body is the same as for the open suite; a TEST_P belongs to one fixture, and here the
// fixture supplies the state.
TEST_P(CClosedIoBadInputTest, AnswersLeavesTheTextAndWritesNothing)
{
    check(GetParam());
}

// In this table -22 goes with a bad handle, pointer or size, -513 with an index out of range, -19
// or -2 with a name that is not found, and -515 with an output value that is refused. Only the
// last two index and value kinds of refusal write a record, and only the value changes the
// last-error text.
std::vector<CBadInputCase> analogRows()
{
    return {
        {"AioNullHandleRead", OPEN, [](const CHandles&) { return readInput(0); }, -22, {}, {}},
        {"AioNullHandleWrite", OPEN, [](const CHandles&) { return OXAIO_WriteOutput(0, 1); }, -22,
         {}, {}},
        {"AioNullHandleName", OPEN, [](const CHandles&) { return analogName(0, 8); }, -22, {}, {}},
        {"AioNullHandleScalingOn", OPEN,
         [](const CHandles&) { return OXAIO_SetInputSwScalingOn(0, 1); }, -22, {}, {}},
        {"AioHandleAfterClose", CLOSED, [](const CHandles& h) { return readInput(h.pressure); },
         -22, {}, {}},
        {"AioOutputHandleAfterClose", CLOSED,
         [](const CHandles& h) { return OXAIO_WriteOutput(h.heater, 1); }, -22, {}, {}},
        {"AioOutputHandleToReadInput", OPEN, [](const CHandles& h) { return readInput(h.heater); },
         -22, {}, {}},
        {"AioInputHandleToOutputValue", OPEN,
         [](const CHandles& h) { return outputValue(h.pressure); }, -22, {}, {}},
        {"AioDigitalHandleToName", OPEN, [](const CHandles& h) { return analogName(h.door, 8); },
         -22, {}, {}},
        {"AioControllerHandleToDevice", OPEN,
         [](const CHandles& h) { return analogDevice(h.temperature); }, -22, {}, {}},
        {"AioArbitraryNumber", OPEN, [](const CHandles&) { return readInput(0x1234); }, -22, {},
         {}},
        {"AioNullValuePointer", OPEN,
         [](const CHandles& h) { return OXAIO_ReadInput(h.pressure, nullptr); }, -22, {}, {}},
        {"AioNullScalingPointer", OPEN,
         [](const CHandles& h) {
             // Spelled out here because inputScaling passes two good pointers. The good one must
             // stay untouched, so the call has to check both before it writes either.
             double factor = kUntouched;
             const long result = OXAIO_GetInputSwScalingParam(h.pressure, &factor, nullptr);
             EXPECT_EQ(factor, kUntouched);
             return result;
         },
         -22, {}, {}},
        {"AioOutputHandleToInputScaling", OPEN,
         [](const CHandles& h) { return inputScaling(h.heater); }, -22, {}, {}},
        {"AioNullBufferWithSize", OPEN,
         [](const CHandles& h) { return OXAIO_GetChanName(h.pressure, nullptr, 4); }, -22, {}, {}},
        {"AioNegativeBufferSize", OPEN, [](const CHandles& h) { return analogName(h.pressure, -1); },
         -22, {}, {}},
        {"AioNullName", OPEN,
         [](const CHandles&) {
             // With a null name the handle stays at 5, whereas a name that is merely not found
             // sets it to 0. The argument check therefore comes before the clearing.
             dev_hdl handle = 5;
             const long result = OXAIO_LookupInChanByName(nullptr, &handle);
             EXPECT_EQ(handle, 5);
             return result;
         },
         -22, {}, {}},
        {"AioIndexEqualToCount", OPEN,
         [](const CHandles&) {
             // There is one analog input, so 0 is the only good index. The number the record gives
             // after the colon is the channel count, as the closed row shows with 0.
             return lookupClears([](dev_hdl* out) { return OXAIO_GetInChanHandle(1, out); });
         },
         -513, {}, std::string("Invalid analog input channel index 1 (max. index: 1)")},
        {"AioNameInOtherCase", OPEN,
         [](const CHandles&) {
             // takeHandles finds this channel as Heater, so the row pins that names are compared
             // with regard to case.
             return lookupClears([](dev_hdl* out) { return OXAIO_LookupOutChanByName("heater", out); });
         },
         -19, {}, {}},
        {"AioChannelNameAsDeviceName", OPEN,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) {
                 // A local array gives a writable char pointer, which a string literal does not.
                 // The name belongs to a channel, so it must not be found among the devices.
                 char name[] = "Pressure";
                 return OXAIO_LookupAnalogIoDeviceByName(name, out);
             });
         },
         -2, {}, {}},
        {"AioOutputAboveItsLimit", OPEN,
         [](const CHandles& h) { return writeHeaterAndCheck(h.heater, 10.5); }, -515,
         std::string("The output value 10.5 is greater than the maximum output value of analog "
                     "channel Heater"),
         std::string("unexpected exception: The output value 10.5 is greater than the maximum "
                     "output value of analog channel Heater")},
        {"AioOutputNotANumber", OPEN,
         [](const CHandles& h) {
             // Any comparison with NaN is false, so a bare test for greater than the maximum would
             // let it through. The row demands that it is refused like 10.5 and that the heater
             // keeps 1.5.
             return writeHeaterAndCheck(h.heater, std::numeric_limits<double>::quiet_NaN());
         },
         -515,
         std::string("The output value nan is greater than the maximum output value of analog "
                     "channel Heater"),
         std::string("unexpected exception: The output value nan is greater than the maximum "
                     "output value of analog channel Heater")},
        {"AioClosedCount", CLOSED, [](const CHandles&) { return OXAIO_GetNoOfInputChannels(); }, 0,
         {}, {}},
        {"AioClosedIndex", CLOSED,
         [](const CHandles&) {
             // With nothing open the count is 0, so even index 0 is out of range.
             return lookupClears([](dev_hdl* out) { return OXAIO_GetOutChanHandle(0, out); });
         },
         -513, {}, std::string("Invalid analog out channel index 0 (max. index: 0)")},
        {"AioClosedLookUp", CLOSED,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) { return OXAIO_LookupInChanByName("Pressure", out); });
         },
         -19, {}, {}},
    };
}

// The calls that ask whether a channel is on give their answer as the return value, so those rows
// have no out-parameter to check and a refusal shows only as -22.
std::vector<CBadInputCase> digitalRows()
{
    return {
        {"DioNullHandleWrite", OPEN, [](const CHandles&) { return OXDIO_WriteOn(0, 1); }, -22, {},
         {}},
        {"DioNullHandleInput", OPEN, [](const CHandles&) { return OXDIO_IsInputOn(0); }, -22, {},
         {}},
        {"DioNullHandleName", OPEN, [](const CHandles&) { return digitalName(0, 8); }, -22, {}, {}},
        {"DioInputHandleToWriteOn", OPEN, [](const CHandles& h) { return OXDIO_WriteOn(h.door, 1); },
         -22, {}, {}},
        {"DioOutputHandleToInput", OPEN, [](const CHandles& h) { return OXDIO_IsInputOn(h.stirrer); },
         -22, {}, {}},
        {"DioAnalogHandleToName", OPEN, [](const CHandles& h) { return digitalName(h.heater, 8); },
         -22, {}, {}},
        {"DioHandleAfterClose", CLOSED, [](const CHandles& h) { return OXDIO_IsOutputOn(h.stirrer); },
         -22, {}, {}},
        {"DioNegativeBufferSize", OPEN, [](const CHandles& h) { return digitalName(h.door, -3); },
         -22, {}, {}},
        {"DioNullOutPointer", OPEN,
         [](const CHandles&) { return OXDIO_LookupIoDeviceByName("SimDI", nullptr); }, -22, {}, {}},
        {"DioIndexEqualToCount", OPEN,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) { return OXDIO_GetOutChanHandle(1, out); });
         },
         -513, {}, std::string("Invalid digital out channel index 1 (max. index: 1)")},
        {"DioInputNameInOtherCase", OPEN,
         [](const CHandles&) {
             // The digital input look-up answers -2 for an unknown name, while the output look-up
             // answers -19 in the closed row below. The rows pin both codes.
             return lookupClears([](dev_hdl* out) { return OXDIO_LookupInChanByName("doorclosed", out); });
         },
         -2, {}, {}},
        {"DioChannelNameAsDeviceName", OPEN,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) { return OXDIO_LookupIoDeviceByName("Stirrer", out); });
         },
         -2, {}, {}},
        {"DioClosedLookUp", CLOSED,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) { return OXDIO_LookupOutChanByName("Stirrer", out); });
         },
         -19, {}, {}},
    };
}

// A refused handle or a closed configuration must leave the status at 99. A local controller
// channel behaves differently: there the refusal comes with a status of 0.
long readStatus(dev_hdl handle)
{
    std::uint32_t status = 99;
    const long result = OXC_ReadStatus(handle, &status);
    EXPECT_EQ(status, 99u);
    return result;
}

long setPoint(dev_hdl handle)
{
    double value = kUntouched;
    const long result = OXC_GetSetPoint(handle, &value);
    EXPECT_EQ(value, kUntouched);
    return result;
}

// Handles of analog and digital channels are passed here too, so that the controller calls are
// seen to check the kind of a handle and not only whether it is known.
std::vector<CBadInputCase> controllerRows()
{
    return {
        {"OxcNullHandleStatus", OPEN, [](const CHandles&) { return readStatus(0); }, -22, {}, {}},
        {"OxcNullHandleEnable", OPEN, [](const CHandles&) { return OXC_EnableControlLoop(0, 1); },
         -22, {}, {}},
        {"OxcNullHandleIsEnabled", OPEN, [](const CHandles&) { return OXC_IsControlLoopEnabled(0); },
         -22, {}, {}},
        {"OxcNullHandleSetPoint", OPEN, [](const CHandles&) { return setPoint(0); }, -22, {}, {}},
        {"OxcAnalogOutputHandle", OPEN,
         [](const CHandles& h) { return OXC_WriteSetPoint(h.heater, 1.0); }, -22, {}, {}},
        {"OxcDigitalOutputHandleToStatus", OPEN, [](const CHandles& h) { return readStatus(h.stirrer); },
         -22, {}, {}},
        {"OxcHandleAfterClose", CLOSED, [](const CHandles& h) { return setPoint(h.temperature); },
         -22, {}, {}},
        {"OxcStatusAfterClose", CLOSED, [](const CHandles& h) { return readStatus(h.temperature); },
         -22, {}, {}},
        {"OxcNullStatusPointer", OPEN,
         [](const CHandles& h) { return OXC_ReadStatus(h.temperature, nullptr); }, -22, {}, {}},
        {"OxcIndexEqualToCount", OPEN,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) { return OXC_GetChannelHandle(1, out); });
         },
         -513, {}, std::string("Invalid control channel index 1 (max. index: 1)")},
        {"OxcNameInOtherCase", OPEN,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) { return OXC_LookupChanByName("temperature", out); });
         },
         -19, {}, {}},
        {"OxcChannelNameAsDeviceName", OPEN,
         [](const CHandles&) {
             return lookupClears([](dev_hdl* out) {
                 char name[] = "Temperature";
                 return OXC_LookupCtrlDeviceByName(name, out);
             });
         },
         -2, {}, {}},
        {"OxcClosedCount", CLOSED, [](const CHandles&) { return OXC_GetNoOfControlChannels(); }, 0,
         {}, {}},
    };
}

// Builds all three tables anew on each call and keeps the rows of one state in table order.
std::vector<CBadInputCase> rowsIn(eState state)
{
    std::vector<CBadInputCase> rows;
    // The braced list owns copies of the three vectors until the loop ends, so the rows are copied
    // out of it rather than referred to.
    for (const auto& table : {analogRows(), digitalRows(), controllerRows()}) {
        for (const CBadInputCase& row : table) {
            if (row.state == state)
                rows.push_back(row);
        }
    }
    return rows;
}

// The result becomes the last part of the test name. googletest accepts only letters, digits and
// underscores there and wants each name once per suite, so row names must keep to that.
std::string rowName(const ::testing::TestParamInfo<CBadInputCase>& info)
{
    return info.param.name;
}

// The state given to rowsIn must match the fixture, because check never looks at the state of a
// row.
INSTANTIATE_TEST_SUITE_P(Table, COpenIoBadInputTest, ::testing::ValuesIn(rowsIn(OPEN)), rowName);
INSTANTIATE_TEST_SUITE_P(Table, CClosedIoBadInputTest, ::testing::ValuesIn(rowsIn(CLOSED)),
                         rowName);

} // namespace
} // namespace OrxTest
