// The analog I/O C API on channels built here: index order and records,
// look-ups, name copy, scaling, outputs and their range, device handles, and
// what the call frame makes of the exceptions of a device.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/Pt100Scaling.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/driver/sim/IO/SimIoDevice.h"
#include "tests/support/LogCapture.h"

#include <log4cplus/loglevel.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace OrxTest {
namespace {

using CAnalogIoApiTest = CIoApiTest;

// The channels are built as b, a, ab but must be numbered a, ab, b, so neither the order of
// construction nor the device's channel number decides the index. Valid indices run from 0 to the
// count less one. With three channels, index 3 is refused with -513 and the handle is set to 0.
TEST_F(CAnalogIoApiTest, IndexFollowsTheByteOrderOfNamesAndRefusesTheCountWithARecord)
{
    CFakeAnalogInDevice device("AI");
    Orx::CAnalogInChannel b("b", &device, 0);
    Orx::CAnalogInChannel a("a", &device, 1);
    Orx::CAnalogInChannel ab("ab", &device, 2);
    ASSERT_EQ(OXAIO_GetNoOfInputChannels(), 3);

    dev_hdl channel = -1;
    EXPECT_EQ(OXAIO_GetInChanHandle(0, &channel), 0);
    EXPECT_EQ(channel, channelHandle(&a));
    EXPECT_EQ(OXAIO_GetInChanHandle(1, &channel), 0);
    EXPECT_EQ(channel, channelHandle(&ab));
    EXPECT_EQ(OXAIO_GetInChanHandle(2, &channel), 0);
    EXPECT_EQ(channel, channelHandle(&b));

    // The capture starts after the valid calls, so the single record expected belongs to the
    // refused index. The number given as "max. index" is the count of channels: 3 here, and 0
    // below, where no output channel exists.
    CLogCapture records("CApiLogger");
    channel = -1;
    EXPECT_EQ(OXAIO_GetInChanHandle(3, &channel), -513);
    EXPECT_EQ(channel, 0);
    ASSERT_EQ(records.records().size(), 1u);
    const CLogRecord record = records.records().front();
    EXPECT_EQ(record.message, "Invalid analog input channel index 3 (max. index: 3)");
    EXPECT_EQ(record.level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_NE(record.function.find("OXAIO_GetInChanHandle"), std::string::npos);
    // A refused index is logged but leaves the last-error string alone, unlike an exception from a
    // device, which writes both.
    EXPECT_EQ(lastError(), kEarlierText);

    records.clear();
    EXPECT_EQ(OXAIO_GetOutChanHandle(0, &channel), -513);
    EXPECT_EQ(records.messages(),
              std::vector<std::string>{"Invalid analog out channel index 0 (max. index: 0)"});
}

// Names are compared exactly, and inputs and outputs are looked up apart. A name that is not found
// gives -19 for a channel and -2 for a device, and in both cases the handle is set to 0 and the
// last-error string stays.
TEST_F(CAnalogIoApiTest, LookUpsFindExactNamesOnlyAndDevicesOnlyByDeviceNames)
{
    CFakeAnalogInDevice inputs("Inputs");
    CFakeAnalogOutDevice outputs("Outputs");
    Orx::CAnalogInChannel pressure("Pressure", &inputs, 0);
    Orx::CAnalogOutChannel heater("Heater", &outputs, 0);

    dev_hdl handle = -1;
    EXPECT_EQ(OXAIO_LookupInChanByName("Pressure", &handle), 0);
    EXPECT_EQ(handle, channelHandle(&pressure));
    EXPECT_EQ(OXAIO_LookupOutChanByName("Heater", &handle), 0);
    EXPECT_EQ(handle, channelHandle(&heater));
    // These differ from "Pressure" in case, by a trailing space or by being empty; the last one
    // exists, but as an output. The handle is set to -1 before each call, so the 0 checked
    // afterwards must come from that call.
    for (const char* name : {"pressure", "PRESSURE", "Pressure ", "", "Heater"}) {
        handle = -1;
        EXPECT_EQ(OXAIO_LookupInChanByName(name, &handle), -19) << name;
        EXPECT_EQ(handle, 0);
    }

    char deviceName[] = "Outputs";
    EXPECT_EQ(OXAIO_LookupAnalogIoDeviceByName(deviceName, &handle), 0);
    // The handle is made from a pointer, so the cast settles that the device's common interface is
    // the type it is made from.
    EXPECT_EQ(handle, deviceHandleOf(static_cast<Orx::IDeviceInterface*>(&outputs)));
    char channelName[] = "Pressure";
    handle = -1;
    EXPECT_EQ(OXAIO_LookupAnalogIoDeviceByName(channelName, &handle), -2);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(lastError(), kEarlierText);
}

// The rack offers an input side and an output side with names of their own. A channel of either
// side, and a look-up by either name, must lead to the handle of the rack itself, so that a client
// sees one device and not two.
TEST_F(CAnalogIoApiTest, InputAndOutputOfOneModuleGiveOneDevice)
{
    Orx::CSimIoDevice rack("Rack");
    boost::property_tree::ptree properties;
    properties.put("AnalogInName", "RackAI");
    properties.put("AnalogOutName", "RackAO");
    rack.setProperties(properties);
    Orx::CAnalogInChannel level("Level", rack.AnalogIn(), 0);
    Orx::CAnalogOutChannel valve("Valve", rack.AnalogOut(), 1);

    dev_hdl fromInput = 0;
    dev_hdl fromOutput = 0;
    ASSERT_EQ(OXAIO_GetAnalogIoDevice(channelHandle(&level), &fromInput), 0);
    ASSERT_EQ(OXAIO_GetAnalogIoDevice(channelHandle(&valve), &fromOutput), 0);
    EXPECT_EQ(fromInput, deviceHandleOf(static_cast<Orx::IDeviceInterface*>(&rack)));
    EXPECT_EQ(fromOutput, fromInput);

    dev_hdl byName = 0;
    char inputSide[] = "RackAI";
    char outputSide[] = "RackAO";
    EXPECT_EQ(OXAIO_LookupAnalogIoDeviceByName(inputSide, &byName), 0);
    EXPECT_EQ(byName, fromInput);
    EXPECT_EQ(OXAIO_LookupAnalogIoDeviceByName(outputSide, &byName), 0);
    EXPECT_EQ(byName, fromInput);
}

// A channel that is bound to no I/O device.
class CUnboundAnalogInChannel : public Orx::CAnalogInChannel
{
public:
    using CAnalogInChannel::CAnalogInChannel;
    // The base class is still given a device when the channel is built; answering null here is
    // what makes the channel count as unbound.
    Orx::IIoDeviceInterface* IoInterface() const override { return nullptr; }
};

// The result is -95 and the handle keeps its 77. This differs from the look-ups, which set the
// handle to 0 when they find nothing.
TEST_F(CAnalogIoApiTest, AChannelBoundToNoDeviceHasNoDeviceHandle)
{
    CFakeAnalogInDevice device("AI");
    CUnboundAnalogInChannel channel("Unbound", &device, 0);
    dev_hdl handle = 77;
    EXPECT_EQ(OXAIO_GetAnalogIoDevice(channelHandle(&channel), &handle), -95);
    EXPECT_EQ(handle, 77);
    EXPECT_EQ(lastError(), kEarlierText);
}

// The length counts the bytes to fill, as with strncpy. "Heater" with length 6 fills the buffer
// with no terminating zero, so the caller must allow for one. With length 8 the two bytes left
// over become zeros and the ninth byte is not touched. Length 0 writes nothing, and then even a
// null buffer gives 0.
TEST_F(CAnalogIoApiTest, NamesAreCopiedAsStrncpyCopiesThem)
{
    CFakeAnalogOutDevice device("AO");
    Orx::CAnalogOutChannel channel("Heater", &device, 0);
    const dev_hdl handle = channelHandle(&channel);

    char exact[6];
    std::memset(exact, 'x', sizeof exact);
    EXPECT_EQ(OXAIO_GetChanName(handle, exact, 6), 0);
    EXPECT_EQ(std::string(exact, 6), "Heater");

    char padded[9];
    std::memset(padded, 'x', sizeof padded);
    EXPECT_EQ(OXAIO_GetChanName(handle, padded, 8), 0);
    // Both strings are built with an explicit length, since otherwise they would end at the first
    // zero and the padding would not be compared.
    EXPECT_EQ(std::string(padded, 9), std::string("Heater\0\0x", 9));

    char untouched = 'x';
    EXPECT_EQ(OXAIO_GetChanName(handle, &untouched, 0), 0);
    EXPECT_EQ(OXAIO_GetChanName(handle, nullptr, 0), 0);
    EXPECT_EQ(untouched, 'x');
}

// The client reads the raw value times factor plus offset: 0.25 * 10 + 0 = 2.5. With scaling off
// it reads the raw 0.25.
TEST_F(CAnalogIoApiTest, InputScalingWorksOnTheCurrentLinearScaling)
{
    CFakeAnalogInDevice device("AI");
    device.setInput(0, 0.25);
    Orx::CAnalogInChannel channel("Level", &device, 0);
    const dev_hdl handle = channelHandle(&channel);

    EXPECT_EQ(OXAIO_SetInputSwScalingParam(handle, 10.0, 0.0), 0);
    double value = 0;
    EXPECT_EQ(OXAIO_ReadInput(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 2.5);
    EXPECT_EQ(OXAIO_SetInputSwScalingOn(handle, 0), 0);
    EXPECT_EQ(OXAIO_ReadInput(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.25);

    // Off keeps the parameters; on again uses them.
    double factor = 0;
    double offset = 0;
    EXPECT_EQ(OXAIO_GetInputSwScalingParam(handle, &factor, &offset), 0);
    EXPECT_EQ(factor, 10.0);
    EXPECT_EQ(offset, 0.0);
    // 7 stands for any value other than 0 and must switch the scaling on just as 1 would.
    EXPECT_EQ(OXAIO_SetInputSwScalingOn(handle, 7), 0);
    EXPECT_EQ(OXAIO_ReadInput(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 2.5);
}

// Writing runs the scaling backwards: the client's 5 with factor 2 and offset 1 reaches the device
// as (5 - 1) / 2 = 2. Reading the output value back gives the client's 5 again, not the raw 2.
TEST_F(CAnalogIoApiTest, OutputScalingConvertsWhatIsWrittenAndAnswersTheClientValue)
{
    CFakeAnalogOutDevice device("AO");
    Orx::CAnalogOutChannel channel("Heater", &device, 3);
    const dev_hdl handle = channelHandle(&channel);

    EXPECT_EQ(OXAIO_SetOutputSwScalingParam(handle, 2.0, 1.0), 0);
    double factor = 0;
    double offset = 0;
    EXPECT_EQ(OXAIO_GetOutputSwScalingParam(handle, &factor, &offset), 0);
    EXPECT_EQ(factor, 2.0);
    EXPECT_EQ(offset, 1.0);
    EXPECT_EQ(OXAIO_WriteOutput(handle, 5.0), 0);
    EXPECT_DOUBLE_EQ(device.output(3), 2.0);
    double value = 0;
    EXPECT_EQ(OXAIO_GetOutputValue(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 5.0);
}

TEST_F(CAnalogIoApiTest, OutputScalingSwitchedOffWritesTheClientValueUnchanged)
{
    CFakeAnalogOutDevice device("AO");
    Orx::CAnalogOutChannel channel("Heater", &device, 3);
    const dev_hdl handle = channelHandle(&channel);
    ASSERT_EQ(OXAIO_SetOutputSwScalingParam(handle, 2.0, 1.0), 0);

    // Any value but 0 switches it on; with factor 2 and offset 1 the client
    // value 5 reaches the device as 2.
    struct CSwitchCase
    {
        // What is passed to the switch call. The rows go back to 0 between the other values, so
        // that each of 1, 7 and -1 has to switch the scaling on from off.
        int32_t on;
        // What the device must hold after the client has written 5.
        double raw;
    };
    const CSwitchCase cases[] = {{0, 5.0}, {1, 2.0}, {0, 5.0}, {7, 2.0}, {0, 5.0}, {-1, 2.0}};
    for (const CSwitchCase& row : cases) {
        SCOPED_TRACE(row.on);
        EXPECT_EQ(OXAIO_SetOutputSwScalingOn(handle, row.on), 0);
        // Puts a value into the device that no row expects, so a raw value left from the row
        // before cannot pass for the result of this write.
        device.setOutput(3, -1.0, true);
        ASSERT_EQ(OXAIO_WriteOutput(handle, 5.0), 0);
        EXPECT_DOUBLE_EQ(device.output(3), row.raw);
        double value = 0;
        EXPECT_EQ(OXAIO_GetOutputValue(handle, &value), 0);
        // The client value is 5 in both states: raw 5 unchanged when off, 2 * 2 + 1 when on.
        EXPECT_DOUBLE_EQ(value, 5.0);
        // Switching keeps the parameters.
        double factor = 0;
        double offset = 0;
        EXPECT_EQ(OXAIO_GetOutputSwScalingParam(handle, &factor, &offset), 0);
        EXPECT_EQ(factor, 2.0);
        EXPECT_EQ(offset, 1.0);
    }
    EXPECT_EQ(lastError(), kEarlierText);
}

// A Pt100 scaling has no factor and offset to give or to set, so both parameter calls answer -95
// and the caller's 3 and 4 stay. The on/off switch does not depend on the kind of scaling and
// still works.
TEST_F(CAnalogIoApiTest, ANonLinearScalingIsNotSupportedButCanBeSwitched)
{
    CFakeAnalogInDevice device("AI");
    Orx::CAnalogInChannel channel("Pt100", &device, 0);
    channel.setScaling(new Orx::CPt100Scaling());
    const dev_hdl handle = channelHandle(&channel);

    double factor = 3;
    double offset = 4;
    EXPECT_EQ(OXAIO_GetInputSwScalingParam(handle, &factor, &offset), -95);
    EXPECT_EQ(factor, 3);
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(OXAIO_SetInputSwScalingParam(handle, 2, 1), -95);
    EXPECT_EQ(OXAIO_SetInputSwScalingOn(handle, 0), 0);
    EXPECT_EQ(lastError(), kEarlierText);
}

// A refused write must change neither the value kept by the channel nor the one in the device, so
// both still hold the 2.5 written before. The refusal reaches the client as -515, the result for
// exceptions without a code of their own, and not as the -513 of a bad index.
TEST_F(CAnalogIoApiTest, AnOutputOutsideItsRangeIsRefusedAndKeepsItsValue)
{
    CFakeAnalogOutDevice device("AO");
    Orx::CAnalogOutChannel channel("Heater", &device, 0);
    boost::property_tree::ptree limits;
    limits.put("OutputValueMax", 10.0);
    channel.setProperties(limits);
    const dev_hdl handle = channelHandle(&channel);
    ASSERT_EQ(OXAIO_WriteOutput(handle, 2.5), 0);

    // 10.5 lies above the maximum set here and -1.0 below the range. NaN is a case of its own:
    // comparisons such as less and greater are false for it, so a check that only asks whether a
    // value is too small or too large would let it pass.
    for (double value : {10.5, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // Capture and last-error text are renewed in each pass, so what is checked comes from this
        // write alone.
        CLogCapture records("CApiLogger");
        OXB_SetLastErrorString(kEarlierText);
        EXPECT_EQ(OXAIO_WriteOutput(handle, value), -515) << value;
        const std::string text = lastError();
        EXPECT_NE(text.find("output value"), std::string::npos) << text;
        EXPECT_EQ(records.messages(), std::vector<std::string>{"unexpected exception: " + text});
        double kept = 0;
        EXPECT_EQ(OXAIO_GetOutputValue(handle, &kept), 0);
        EXPECT_DOUBLE_EQ(kept, 2.5);
        EXPECT_DOUBLE_EQ(device.output(0), 2.5);
    }
}

// While the output is off a write still succeeds: the channel keeps 2.5 and answers it, but the
// device stays at 0.
TEST_F(CAnalogIoApiTest, TheCachedOutputValueIsAnsweredWhileTheOutputIsOff)
{
    CFakeAnalogOutDevice device("AO");
    Orx::CAnalogOutChannel channel("Heater", &device, 0);
    channel.setOn(false);
    const dev_hdl handle = channelHandle(&channel);
    EXPECT_EQ(OXAIO_WriteOutput(handle, 2.5), 0);
    double value = 0;
    EXPECT_EQ(OXAIO_GetOutputValue(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 2.5);
    EXPECT_DOUBLE_EQ(device.output(0), 0.0);
}

// One row of the table: the exception thrown inside the device's read and the three things a
// client or the log must see of it.
struct CExceptionCase
{
    const char* name;
    std::function<void()> raise;
    long result;
    std::string lastError;
    std::string record;
};

// GoogleTest finds this function by its name and argument types and uses it to show a row by its
// name instead of a dump of its bytes.
void PrintTo(const CExceptionCase& row, std::ostream* os)
{
    *os << row.name;
}

class CAnalogIoExceptionTest : public CIoApiTest,
                               public ::testing::WithParamInterface<CExceptionCase>
{
};

// The exception must end inside the C call. The result parameter keeps the value it had before,
// the last-error string gets the exception's text, and one error record is written. The status
// read is then put through the same exception, to show that both reads treat it alike.
TEST_P(CAnalogIoExceptionTest, AnExceptionOfTheDeviceBecomesResultTextAndRecord)
{
    const CExceptionCase& row = GetParam();
    CThrowingAnalogInDevice device("AI");
    Orx::CAnalogInChannel channel("Level", &device, 0);
    device.failure = row.raise;
    CLogCapture records("CApiLogger");

    double value = 42;
    EXPECT_EQ(OXAIO_ReadInput(channelHandle(&channel), &value), row.result);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(lastError(), row.lastError);
    ASSERT_EQ(records.records().size(), 1u);
    EXPECT_EQ(records.records().front().message, row.record);
    EXPECT_EQ(records.records().front().level, log4cplus::ERROR_LOG_LEVEL);

    std::uint32_t status = 9;
    // Puts the earlier text back, so that the check below cannot be met by what the first read
    // left behind.
    OXB_SetLastErrorString(kEarlierText);
    EXPECT_EQ(OXAIO_ReadStatus(channelHandle(&channel), &status), row.result);
    EXPECT_EQ(status, 9u);
    EXPECT_EQ(lastError(), row.lastError);
}

// The expected text is taken from the exception itself, so the table does not depend on how the
// exception classes word their messages.
std::string textOf(const std::exception& e)
{
    return e.what();
}

// These stand at namespace scope so that the lambdas of the table can throw them without a
// capture. Thrown text and expected text then come from the same object.
const Orx::CDeviceAccessException kPositive(1036, "device says 1036");
const Orx::CDeviceAccessException kNegative(-1036, "device says -1036");
const Orx::CDeviceAccessException kZero(0, "device says nothing");
const Orx::COutOfRangeException kRange(0, 12, 10, "range");
const Orx::CConfigurationException kConfiguration("broken entry");
const std::out_of_range kOutOfRange("beyond");

// A device code gives a negative result whichever sign it has, so 1036 and -1036 both become
// -1036, while code 0 becomes -514. Exceptions without a code give -515, and their record has a
// prefix that the last-error string lacks. A thrown int has no text to pass on, so a fixed one is
// used. The row names become part of the test names, so they must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, CAnalogIoExceptionTest,
    ::testing::Values(
        CExceptionCase{"DeviceCode1036", [] { throw kPositive; }, -1036, textOf(kPositive),
                       textOf(kPositive)},
        CExceptionCase{"DeviceCodeMinus1036", [] { throw kNegative; }, -1036,
                       textOf(kNegative), textOf(kNegative)},
        // A failure never reads as success.
        CExceptionCase{"DeviceCode0", [] { throw kZero; }, -514, textOf(kZero), textOf(kZero)},
        CExceptionCase{"OutOfRangeException", [] { throw kRange; }, -513, textOf(kRange),
                       textOf(kRange)},
        CExceptionCase{"ConfigurationException", [] { throw kConfiguration; }, -515,
                       textOf(kConfiguration), "unexpected exception: " + textOf(kConfiguration)},
        CExceptionCase{"StdOutOfRange", [] { throw kOutOfRange; }, -515, "beyond",
                       "unexpected exception: beyond"},
        CExceptionCase{"NoStdException", [] { throw 7; }, -515, "unknown exception",
                       "unknown exception"}),
    [](const ::testing::TestParamInfo<CExceptionCase>& info) { return info.param.name; });

} // namespace
} // namespace OrxTest
