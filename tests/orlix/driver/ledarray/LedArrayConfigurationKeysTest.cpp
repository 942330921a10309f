// The numbers of an LED array entry, read while the configuration is opened:
// a hardware version other than 1 or 2 and a channel count that does not
// fit 16 bits are refused with the device and the key, before anything
// connects.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "rix/RixDevice.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace LedArrayConfigurationKeysTestCases {

// A simulated array, a real one on a serial bus that is never opened, and a
// real one marked "Simulated".
enum eArrayKind { SIMULATED_TYPE, REAL, REAL_MARKED_SIMULATED };

struct SKeysCase
{
    const char* name;
    eArrayKind kind;
    const char* hardwareVersion; // nullptr: no key
    const char* single;
    const char* group;
    const char* refused; // "" when the configuration opens
};

class LedArrayConfigurationKeys : public ::testing::TestWithParam<SKeysCase>
{
protected:
    void SetUp() override
    {
        Orx::CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
    }
    void TearDown() override { Orx::CEnvironment::getInstance()->shutdown(); }

    std::string open(const SKeysCase& c)
    {
        const char* type = c.kind == SIMULATED_TYPE ? "Orx::CSimLedArrayDevice" : "Orx::CLedArrayAnalogOutDevice";
        std::string device = std::string("<Device Name=\"LA\"><Type>") + type + "</Type><Bus>Line</Bus>";
        if (c.kind == REAL_MARKED_SIMULATED)
            device += "<Simulated>true</Simulated>";
        if (c.hardwareVersion != nullptr)
            device += std::string("<HardwareVersion>") + c.hardwareVersion + "</HardwareVersion>";
        device += std::string("<ChannelCount Single=\"") + c.single + "\" Bank=\"1\" Group=\"" + c.group + "\"/>";
        m_dir.write("device_properties.xml",
                    OrxTest::devicePropertiesXml("<PluginList><Plugin>orlix_ledarray</Plugin></PluginList>"
                                                 "<BusList><Bus><Type>Orx::CRixBus</Type><BusName>Line</BusName>"
                                                 "<BaudRate>115200</BaudRate><DeviceName></DeviceName></Bus>"
                                                 "</BusList><DeviceList>" +
                                                     device + "</Device></DeviceList>",
                                                 ""));
        return OrxTest::messageOf<Orx::CConfigurationException>(
            [&] { Orx::CBremaEnvironmentConfigurator().configureEnvironment(m_dir.path()); });
    }

    OrxTest::CTempDir m_dir;
    OrxTest::CScopedEnv m_noSearch{RIX_SEARCH_PORTS_VARIABLE, std::string()};
};

TEST_P(LedArrayConfigurationKeys, AreReadWithTheirRange)
{
    const SKeysCase& c = GetParam();
    EXPECT_EQ(c.refused, open(c));
    if (std::string(c.refused).empty()) {
        EXPECT_TRUE(Orx::CEnvironment::getInstance()->deviceRegistry().exists("LA"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, LedArrayConfigurationKeys,
    ::testing::Values(
        SKeysCase{"SimulatedVersion1", SIMULATED_TYPE, "1", "12", "0", ""},
        SKeysCase{"SimulatedVersion2", SIMULATED_TYPE, "2", "24", "2", ""},
        SKeysCase{"SimulatedNoVersion", SIMULATED_TYPE, nullptr, "12", "0", ""},
        SKeysCase{"SimulatedVersionX", SIMULATED_TYPE, "x", "12", "0",
                  "Device \"LA\": Value \"x\" of HardwareVersion is not a whole number from 1 to 2"},
        SKeysCase{"SimulatedVersionMinus1", SIMULATED_TYPE, "-1", "12", "0",
                  "Device \"LA\": Value \"-1\" of HardwareVersion is not a whole number from 1 to 2"},
        SKeysCase{"SimulatedVersion3", SIMULATED_TYPE, "3", "12", "0",
                  "Device \"LA\": Value \"3\" of HardwareVersion is not a whole number from 1 to 2"},
        SKeysCase{"SimulatedSingleMinus1", SIMULATED_TYPE, "2", "-1", "0",
                  "Device \"LA\": Value \"-1\" of ChannelCount.<xmlattr>.Single is not a whole number from 0 "
                  "to 65535"},
        SKeysCase{"SimulatedGroupMinus1", SIMULATED_TYPE, "2", "12", "-1",
                  "Device \"LA\": Value \"-1\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 65535"},
        SKeysCase{"SimulatedGroup65536", SIMULATED_TYPE, "2", "12", "65536",
                  "Device \"LA\": Value \"65536\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 65535"},
        SKeysCase{"RealVersion2", REAL, "2", "12", "0", ""},
        SKeysCase{"RealVersionX", REAL, "x", "12", "0",
                  "Device \"LA\": Value \"x\" of HardwareVersion is not a whole number from 1 to 2"},
        SKeysCase{"RealVersion3", REAL, "3", "12", "0",
                  "Device \"LA\": Value \"3\" of HardwareVersion is not a whole number from 1 to 2"},
        SKeysCase{"MarkedSimulatedVersion0", REAL_MARKED_SIMULATED, "0", "12", "0",
                  "Device \"LA\": Value \"0\" of HardwareVersion is not a whole number from 1 to 2"},
        SKeysCase{"MarkedSimulatedGroupMinus1", REAL_MARKED_SIMULATED, "1", "12", "-1",
                  "Device \"LA\": Value \"-1\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 65535"}),
    [](const ::testing::TestParamInfo<SKeysCase>& info) { return std::string(info.param.name); });

} // namespace LedArrayConfigurationKeysTestCases
