// The force-monitoring functions on a fourth-generation simulated pump axis
// whose five force channels lie on simulated I/O devices, on a pump whose
// drive has no force monitoring, and on a pump without drive; the safety
// stop is set and released on the simulated input as the drive would.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

const char* const kNoForce = "The given pump does not support force monitoring.";

// A fourth-generation axis, its I/O and channels, and a syringe pump on it;
// a plain simulated axis with a syringe pump "Plain".
std::string forceConfiguration(const CTempDir& dir)
{
    const std::string entries =
        "<DeviceList>"
        "<Device Name=\"ForceAI\"><Type>Orx::CSimAnalogInDevice</Type></Device>"
        "<Device Name=\"ForceAO\"><Type>Orx::CSimAnalogOutDevice</Type></Device>"
        "<Device Name=\"ForceDI\"><Type>Orx::CSimDigitalInDevice</Type></Device>"
        "<Device Name=\"ForceDO\"><Type>Orx::CSimDigitalOutDevice</Type></Device>"
        "<Device Name=\"Drive4\"><Type>Orx::CVantis4SimAxis</Type>"
        "<PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution>"
        "<VelocityUnitsPerRPM>1000</VelocityUnitsPerRPM><RevolutionsPerMeter>1000</RevolutionsPerMeter>"
        "<MinPosition>0</MinPosition><MaxPosition>10000</MaxPosition>"
        "<AxisFlags AbsoluteEncoder=\"true\"/>"
        "<ForceLimitOutput Channel=\"Limit\" Max_kN=\"0.8\"/><ForceSensor Channel=\"Sensor\"/>"
        "<SafetyStopInput Channel=\"Stop\"/><EmergencyStopInput Channel=\"Emergency\"/>"
        "<LedOutput Channel=\"Led\"/></Device>" +
        syringePumpXml("Pump4", "Drive4") + simAxisXml("PlainDrive") + syringePumpXml("Plain", "PlainDrive") +
        "</DeviceList><ChannelList>"
        "<Channel Name=\"Limit\"><Type>Orx::CAnalogOutChannel</Type><Device>ForceAO</Device><ChannelNo>0</ChannelNo>"
        "<OutputValueMin>0</OutputValueMin><OutputValueMax>10</OutputValueMax></Channel>"
        "<Channel Name=\"Sensor\"><Type>Orx::CAnalogInChannel</Type><Device>ForceAI</Device><ChannelNo>0</ChannelNo></Channel>"
        "<Channel Name=\"Stop\"><Type>Orx::CDigitalInChannel</Type><Device>ForceDI</Device><ChannelNo>0</ChannelNo></Channel>"
        "<Channel Name=\"Emergency\"><Type>Orx::CDigitalInChannel</Type><Device>ForceDI</Device><ChannelNo>1</ChannelNo></Channel>"
        "<Channel Name=\"Led\"><Type>Orx::CDigitalOutChannel</Type><Device>ForceDO</Device><ChannelNo>0</ChannelNo></Channel>"
        "</ChannelList>";
    dir.write("force/device_properties.xml", devicePropertiesXml(entries));
    return dir.file("force");
}

class ForceMonitoringTest : public CPumpApiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open(forceConfiguration(dir)));
        pump = pumpNamed("Pump4");
        plain = pumpNamed("Plain");
    }

    // The simulated level of the pump's safety-stop input ("Stop" on
    // channel 0 of "ForceDI"), as the drive's hardware would set it.
    void setSafetyStop(bool on)
    {
        auto* inputs = dynamic_cast<Orx::CSimDigitalIn*>(Orx::IDigitalInInterface::NameServer.lookup("ForceDI"));
        ASSERT_NE(inputs, nullptr);
        inputs->setOn(0, on);
    }

    CTempDir dir;
    dev_hdl pump = 0;
    dev_hdl plain = 0;
};

// The values the simulated force-limit output ("Limit" on channel 0 of
// "ForceAO") received while the capture ran.
std::vector<std::string> limitWrites(const CLogCapture& simulation)
{
    std::vector<std::string> writes;
    for (const std::string& message : simulation.messages())
        if (message.rfind("Analog out channel[0] = ", 0) == 0)
            writes.push_back(message.substr(message.find('=') + 2));
    return writes;
}

TEST_F(ForceMonitoringTest, OnTheFourthGenerationAxis)
{
    EXPECT_EQ(OXP_HasForceMonitoring(pump), 1);
    int32_t prefix = 0;
    int32_t unit = 0;
    ASSERT_EQ(OXP_GetForceUnit(pump, &prefix, &unit), 0) << lastError();
    EXPECT_EQ(prefix, 3);
    EXPECT_EQ(unit, 33);
    double value = -1.0;
    ASSERT_EQ(OXP_GetMaxDeviceForce(pump, &value), 0);
    EXPECT_DOUBLE_EQ(value, 0.8);
    // Whatever the simulated input gives, read through the sensor channel.
    value = -1.0;
    ASSERT_EQ(OXP_ReadForceSensor(pump, &value), 0);
    EXPECT_TRUE(std::isfinite(value)) << value;

    // The drive clamps the limit to 0.11 .. the maximum.
    const std::pair<double, double> limits[] = {{0.05, 0.11}, {0.5, 0.5}, {5.0, 0.8}};
    for (const auto& limit : limits) {
        ASSERT_EQ(OXP_WriteForceLimit(pump, limit.first), 0);
        ASSERT_EQ(OXP_GetForceLimit(pump, &value), 0);
        EXPECT_DOUBLE_EQ(value, limit.second) << limit.first;
    }

    EXPECT_EQ(OXP_IsForceMonitoringEnabled(pump), 1);
    for (int32_t enable : {0, 7, 0, -1}) {
        ASSERT_EQ(OXP_EnableForceMonitoring(pump, enable), 0);
        EXPECT_EQ(OXP_IsForceMonitoringEnabled(pump), enable != 0 ? 1 : 0) << enable;
    }
    EXPECT_EQ(OXP_IsForceSafetyStopActive(pump), 0);
    EXPECT_EQ(OXP_ClearForceSafetyStop(pump), 0);
    EXPECT_EQ(OXP_IsForceMonitoringEnabled(pump), 1);
}

TEST_F(ForceMonitoringTest, AnActiveSafetyStopIsReportedAndClearedThroughTheLimitOutput)
{
    ASSERT_EQ(OXP_WriteForceLimit(pump, 0.5), 0) << lastError();
    // Clearing raises the threshold by 0.1 kN for a moment and then puts the
    // limit back, whether monitoring is on or off; the switch stays.
    for (int32_t enable : {1, 0}) {
        SCOPED_TRACE(enable);
        ASSERT_EQ(OXP_EnableForceMonitoring(pump, enable), 0);
        ASSERT_NO_FATAL_FAILURE(setSafetyStop(true));
        EXPECT_EQ(OXP_IsForceSafetyStopActive(pump), 1);

        CLogCapture simulation("SimLogger");
        EXPECT_EQ(OXP_ClearForceSafetyStop(pump), 0) << lastError();
        EXPECT_EQ(limitWrites(simulation), (std::vector<std::string>{"0.6", "0.5"}));
        EXPECT_EQ(OXP_IsForceMonitoringEnabled(pump), enable);
        // Only the drive releases the stop; the input still tells.
        EXPECT_EQ(OXP_IsForceSafetyStopActive(pump), 1);
        ASSERT_NO_FATAL_FAILURE(setSafetyStop(false));
        EXPECT_EQ(OXP_IsForceSafetyStopActive(pump), 0);
    }
}

TEST_F(ForceMonitoringTest, OtherPumpsAreRefused)
{
    EXPECT_EQ(OXP_HasForceMonitoring(plain), 0);
    double value = 0.0;
    int32_t prefix = 0;
    int32_t unit = 0;
    const long results[] = {OXP_EnableForceMonitoring(plain, 1), OXP_IsForceMonitoringEnabled(plain),
                            OXP_IsForceSafetyStopActive(plain), OXP_ClearForceSafetyStop(plain),
                            OXP_GetForceLimit(plain, &value),   OXP_WriteForceLimit(plain, 0.2),
                            OXP_GetMaxDeviceForce(plain, &value), OXP_ReadForceSensor(plain, &value),
                            OXP_GetForceUnit(plain, &prefix, &unit)};
    for (long result : results)
        EXPECT_EQ(result, -22);
    EXPECT_EQ(lastError(), kNoForce);

    EXPECT_EQ(OXP_HasForceMonitoring(0), -22);
    EXPECT_EQ(lastError(), "The given device handle is not a pump handle.");
    EXPECT_EQ(OXP_ReadForceSensor(0, &value), -22);
}

} // namespace
} // namespace OrxTest
