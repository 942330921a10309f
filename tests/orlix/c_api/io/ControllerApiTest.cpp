// The controller C API on channels built here: set points with and without
// the range limit, scaling, status reads on device-side channels and on a
// channel whose loop runs in software, index order and look-ups.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/Pt100Scaling.h"
#include "orlix/device/io/ControllerChannel.h"
#include "tests/support/LogCapture.h"

#include <cstring>

namespace OrxTest {
namespace {

using CControllerApiTest = CIoApiTest;

// A controller channel with no device and no status, as a loop that runs in
// software is; it counts every call that reaches it.
class CSoftwareControllerChannel : public Orx::IControllerChannel
{
public:
    // Passing the name to the base class is enough for the C API to find the channel by index and
    // name; no device is involved.
    explicit CSoftwareControllerChannel(const std::string& name) : IControllerChannel(name) {}
    int calls = 0;
    void writeSetPointUnscaled(double) override { ++calls; }
    // The getters return the new count, so reading a value also leaves a trace in `calls`.
    double getSetPoint() override { return ++calls; }
    double readControlValue() override { return ++calls; }
    void writeManualControlValue(double) override { ++calls; }
    double readActualValueUnscaled() override { return ++calls; }
    void setEnabled(bool) override { ++calls; }
    void setManualMode(bool) override { ++calls; }
    // The comparison is there only to count the call within the return statement; counting up from
    // 0, it gives false.
    bool isControlLoopEnabled() override { return ++calls == 0; }
};

// With the range 0 to 100, a set point of 150 reaches the device as 100 and -5 as 0, and the call
// still answers 0 rather than an error. The unscaled write goes round the range, so 150 arrives
// unchanged and is also what the channel reports as its set point.
TEST_F(CControllerApiTest, SetPointsAreLimitedToTheRangeUnlessWrittenUnscaled)
{
    CFakeControllerDevice device("Controller");
    Orx::CControllerChannel channel("Temperature", &device, 1);
    channel.setSetpointRange(0.0, 100.0);
    const dev_hdl handle = channelHandle(&channel);

    EXPECT_EQ(OXC_WriteSetPoint(handle, 150.0), 0);
    EXPECT_DOUBLE_EQ(device.readSetpoint(1), 100.0);
    EXPECT_EQ(OXC_WriteSetPoint(handle, -5.0), 0);
    EXPECT_DOUBLE_EQ(device.readSetpoint(1), 0.0);
    EXPECT_EQ(OXC_WriteSetPointUnscaled(handle, 150.0), 0);
    EXPECT_DOUBLE_EQ(device.readSetpoint(1), 150.0);
    double setPoint = 0;
    EXPECT_EQ(OXC_GetSetPoint(handle, &setPoint), 0);
    EXPECT_DOUBLE_EQ(setPoint, 150.0);
}

// With factor 2 and offset 1 a set point is converted on its way to the device, (5 - 1) / 2 = 2,
// and an actual value on its way back, 3 * 2 + 1 = 7. The unscaled read gives the 3 itself, and so
// does the normal read once the scaling is off. Switching off keeps factor and offset.
TEST_F(CControllerApiTest, ScalingConvertsSetPointsAndActualValues)
{
    CFakeControllerDevice device("Controller");
    Orx::CControllerChannel channel("Temperature", &device, 1);
    const dev_hdl handle = channelHandle(&channel);

    EXPECT_EQ(OXC_SetSwScalingParam(handle, 2.0, 1.0), 0);
    EXPECT_EQ(OXC_WriteSetPoint(handle, 5.0), 0);
    EXPECT_DOUBLE_EQ(device.readSetpoint(1), 2.0);
    double value = 0;
    EXPECT_EQ(OXC_GetSetPoint(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 5.0);

    device.setActualValue(1, 3.0);
    EXPECT_EQ(OXC_ReadActualValue(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 7.0);
    EXPECT_EQ(OXC_ReadActualValueUnscaled(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 3.0);
    EXPECT_EQ(OXC_SetSwScalingOn(handle, 0), 0);
    EXPECT_EQ(OXC_ReadActualValue(handle, &value), 0);
    EXPECT_DOUBLE_EQ(value, 3.0);
    double factor = 0;
    double offset = 0;
    EXPECT_EQ(OXC_GetSwScalingParam(handle, &factor, &offset), 0);
    EXPECT_EQ(factor, 2.0);
    EXPECT_EQ(offset, 1.0);

    // From here on the channel has a scaling without factor and offset: asking for them gives -95
    // and leaves both variables at 9, while switching still works.
    channel.setScaling(new Orx::CPt100Scaling());
    factor = offset = 9;
    EXPECT_EQ(OXC_GetSwScalingParam(handle, &factor, &offset), -95);
    EXPECT_EQ(factor, 9);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(OXC_SetSwScalingOn(handle, 1), 0);
    EXPECT_EQ(lastError(), kEarlierText);
}

// Any value but 0 enables the loop, here 3, yet the question is answered with exactly 1 or 0 and
// not with the value passed in.
TEST_F(CControllerApiTest, TheLoopIsEnabledAndAskedThroughTheChannel)
{
    CFakeControllerDevice device("Controller");
    Orx::CControllerChannel channel("Temperature", &device, 1);
    const dev_hdl handle = channelHandle(&channel);
    EXPECT_EQ(OXC_IsControlLoopEnabled(handle), 0);
    EXPECT_EQ(OXC_EnableControlLoop(handle, 3), 0);
    EXPECT_EQ(OXC_IsControlLoopEnabled(handle), 1);
    EXPECT_EQ(OXC_EnableControlLoop(handle, 0), 0);
    EXPECT_EQ(OXC_IsControlLoopEnabled(handle), 0);
}

// The order inside the call matters to the client. The handle is checked first, so a bad handle
// gives -22 and leaves the status variable at 99. Only then is the status set to 0, and a read
// that throws leaves it there.
TEST_F(CControllerApiTest, ReadStatusPresetsZeroAndKeepsItWhenTheReadFails)
{
    CThrowingControllerDevice device("Controller");
    Orx::CControllerChannel channel("Temperature", &device, 1);
    const dev_hdl handle = channelHandle(&channel);

    std::uint32_t status = 99;
    // No failure is set yet, so the read passes through to the fake device, which reports 7.
    EXPECT_EQ(OXC_ReadStatus(handle, &status), 0);
    EXPECT_EQ(status, 7u);

    status = 99;
    EXPECT_EQ(OXC_ReadStatus(0, &status), -22);
    EXPECT_EQ(status, 99u);
    EXPECT_EQ(lastError(), kEarlierText);

    // The status variable still holds 99 from the refused call, so the 0 found afterwards shows
    // that this call set it before the device threw.
    device.failure = [] { throw Orx::CDeviceAccessException(1036, "no answer"); };
    EXPECT_EQ(OXC_ReadStatus(handle, &status), -1036);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(lastError(), Orx::CDeviceAccessException(1036, "no answer").what());
}

// The handle is valid, so the status is set to 0 before the call finds that this kind of channel
// has none and answers -95. The count of 0 shows that none of the loop's overridden methods ran,
// so asking for a status cannot disturb a running loop.
TEST_F(CControllerApiTest, ReadStatusOnASoftwareLoopIsNotSupportedAndLeavesTheLoop)
{
    CSoftwareControllerChannel channel("Software");
    std::uint32_t status = 99;
    // The handle is made from the pointer type given, so the cast has it made from the interface
    // that both kinds of controller channel share.
    EXPECT_EQ(OXC_ReadStatus(channelHandle(static_cast<Orx::IControllerChannel*>(&channel)),
                             &status),
              -95);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(channel.calls, 0);
    EXPECT_EQ(lastError(), kEarlierText);
}

// Channels with a device and loops in software share one list: "ab" has no device but still takes
// index 1 between "a" and "b". A missing channel name gives -19 and a missing device name -2, and
// both set the handle to 0.
TEST_F(CControllerApiTest, ChannelsAreFoundByIndexInNameOrderAndByExactName)
{
    CFakeControllerDevice device("Controller");
    Orx::CControllerChannel b("b", &device, 0);
    Orx::CControllerChannel a("a", &device, 1);
    CSoftwareControllerChannel ab("ab");
    EXPECT_EQ(OXC_GetNoOfControlChannels(), 3);
    dev_hdl handle = 0;
    EXPECT_EQ(OXC_GetChannelHandle(0, &handle), 0);
    EXPECT_EQ(handle, channelHandle(static_cast<Orx::IControllerChannel*>(&a)));
    EXPECT_EQ(OXC_GetChannelHandle(1, &handle), 0);
    EXPECT_EQ(handle, channelHandle(static_cast<Orx::IControllerChannel*>(&ab)));
    EXPECT_EQ(OXC_GetChannelHandle(2, &handle), 0);
    EXPECT_EQ(handle, channelHandle(static_cast<Orx::IControllerChannel*>(&b)));

    // Starts after the valid calls and is compared before the look-ups, so the one message
    // expected is that of index 3, which equals the count.
    CLogCapture records("CApiLogger");
    handle = -1;
    EXPECT_EQ(OXC_GetChannelHandle(3, &handle), -513);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(records.messages(),
              std::vector<std::string>{"Invalid control channel index 3 (max. index: 3)"});

    EXPECT_EQ(OXC_LookupChanByName("ab", &handle), 0);
    EXPECT_EQ(handle, channelHandle(static_cast<Orx::IControllerChannel*>(&ab)));
    EXPECT_EQ(OXC_LookupChanByName("AB", &handle), -19);
    EXPECT_EQ(handle, 0);

    char deviceName[] = "Controller";
    EXPECT_EQ(OXC_LookupCtrlDeviceByName(deviceName, &handle), 0);
    EXPECT_EQ(handle, deviceHandleOf(static_cast<Orx::IDeviceInterface*>(&device)));
    char channelName[] = "a";
    EXPECT_EQ(OXC_LookupCtrlDeviceByName(channelName, &handle), -2);
    EXPECT_EQ(handle, 0);

    char name[4];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(OXC_GetChanName(channelHandle(static_cast<Orx::IControllerChannel*>(&ab)), name, 4),
              0);
    // All four bytes are compared: two letters and two zeros in place of the 'x' filling.
    EXPECT_EQ(std::string(name, 4), std::string("ab\0\0", 4));
    EXPECT_EQ(lastError(), kEarlierText);
}

} // namespace
} // namespace OrxTest
