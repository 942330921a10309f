// The three C APIs together on config/sim_io, opened and started once: the
// channels and devices of a configuration, and the bus C API taking the
// device handles they give.
#include "tests/orlix/c_api/io/IoApiTestSupport.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"
#include "orlix/c_api/Orlix_DigIO_API.h"

namespace OrxTest {
namespace {

// The configuration is opened and started once for the suite, so what one test writes to an output
// or set point is still there for the next. Each test therefore looks up its own handles and
// compares only with values it has just written or that the configuration fixes. The channel
// counts hold in whatever order the tests run, because no test adds a channel.
class CSimIoApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(OXB_Open(simIoConfigFolder().c_str(), nullptr), 0);
        ASSERT_EQ(OXB_Start(), 0);
    }
    static void TearDownTestSuite() { OXB_Close(); }
};

// Takes a handle from the analog, digital or controller API to the bus API, which shows that a
// device handle means the same device in all of them.
std::string deviceName(dev_hdl device)
{
    // The zeroed buffer is passed one byte short, so the name stays terminated even if the call
    // fills all 31 bytes it is offered.
    char name[32] = {};
    EXPECT_EQ(OXB_GetDevName(device, name, sizeof name - 1), 0);
    return name;
}

TEST_F(CSimIoApiTest, ChannelsOfTheConfigurationAreCountedAndTheirDevicesFound)
{
    EXPECT_EQ(OXAIO_GetNoOfInputChannels(), 1);
    EXPECT_EQ(OXAIO_GetNoOfOutputChannels(), 1);
    EXPECT_EQ(OXDIO_GetNoOfInputChannels(), 1);
    EXPECT_EQ(OXDIO_GetNoOfOutputChannels(), 1);
    EXPECT_EQ(OXC_GetNoOfControlChannels(), 1);

    dev_hdl pressure = 0;
    dev_hdl device = 0;
    // The device variable is reused below. ASSERT ends the test at a failed lookup, so a name is
    // never compared using the handle of the device before.
    ASSERT_EQ(OXAIO_GetInChanHandle(0, &pressure), 0);
    ASSERT_EQ(OXAIO_GetAnalogIoDevice(pressure, &device), 0);
    EXPECT_EQ(deviceName(device), "SimAI");
    // Only a negative answer is an error here. The test asks that the handle is accepted, not
    // whether the device is simulated.
    EXPECT_GE(OXB_IsSimulated(device), 0);

    char simAO[] = "SimAO";
    ASSERT_EQ(OXAIO_LookupAnalogIoDeviceByName(simAO, &device), 0);
    EXPECT_EQ(deviceName(device), "SimAO");
    ASSERT_EQ(OXDIO_LookupIoDeviceByName("SimDI", &device), 0);
    EXPECT_EQ(deviceName(device), "SimDI");
    char controller[] = "SimController";
    ASSERT_EQ(OXC_LookupCtrlDeviceByName(controller, &device), 0);
    EXPECT_EQ(deviceName(device), "SimController");
}

TEST_F(CSimIoApiTest, PressureIsReadThroughTheConfiguredScaling)
{
    dev_hdl pressure = 0;
    ASSERT_EQ(OXAIO_LookupInChanByName("Pressure", &pressure), 0);
    double factor = 0;
    double offset = 0;
    EXPECT_EQ(OXAIO_GetInputSwScalingParam(pressure, &factor, &offset), 0);
    EXPECT_EQ(factor, 2.0);
    EXPECT_EQ(offset, 1.0);
    // Only the result code is checked, since the test does not set what the simulated input
    // delivers.
    double value = -1;
    EXPECT_EQ(OXAIO_ReadInput(pressure, &value), 0);
    std::uint32_t status = 12345;
    EXPECT_EQ(OXAIO_ReadStatus(pressure, &status), 0);
}

TEST_F(CSimIoApiTest, HeaterStirrerAndTemperatureAnswerWhatWasWritten)
{
    dev_hdl heater = 0;
    ASSERT_EQ(OXAIO_LookupOutChanByName("Heater", &heater), 0);
    EXPECT_EQ(OXAIO_WriteOutput(heater, 4.5), 0);
    double value = 0;
    EXPECT_EQ(OXAIO_GetOutputValue(heater, &value), 0);
    EXPECT_EQ(value, 4.5);

    dev_hdl stirrer = 0;
    ASSERT_EQ(OXDIO_LookupOutChanByName("Stirrer", &stirrer), 0);
    EXPECT_EQ(OXDIO_WriteOn(stirrer, 1), 0);
    EXPECT_EQ(OXDIO_IsOutputOn(stirrer), 1);
    EXPECT_EQ(OXDIO_WriteOn(stirrer, 0), 0);
    EXPECT_EQ(OXDIO_IsOutputOn(stirrer), 0);

    dev_hdl temperature = 0;
    ASSERT_EQ(OXC_LookupChanByName("Temperature", &temperature), 0);
    EXPECT_EQ(OXC_WriteSetPoint(temperature, 37.5), 0);
    // The variable still holds the heater's 4.5, so 37.5 can only have come from this call.
    EXPECT_EQ(OXC_GetSetPoint(temperature, &value), 0);
    EXPECT_EQ(value, 37.5);
    EXPECT_EQ(OXC_ReadActualValue(temperature, &value), 0);
    std::uint32_t status = 12345;
    EXPECT_EQ(OXC_ReadStatus(temperature, &status), 0);
}

} // namespace
} // namespace OrxTest
