// The numbers of an LED array entry, read while the configuration is opened:
// a hardware version other than 1 or 2, a channel count that does not fit
// 16 bits, a layout whose outputs do not, groups whose tables would pass
// object FFFFh and outputs whose brightness would lie in another object are
// refused with the device and the key, before anything connects.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "rix/RixDevice.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace LedArrayConfigurationKeysTestCases {

// A simulated array, a real one on a serial bus that is never opened, and a
// real one marked "Simulated".
enum eArrayKind { SIMULATED_TYPE, REAL, REAL_MARKED_SIMULATED };

// The version and the counts are kept as text because they go into the XML as they stand: "-1",
// "65536" and "x" must reach the reader of the keys unconverted.
struct SKeysCase
{
    // Becomes the suffix of the test's name, so it has to be unique within the table and made of
    // letters, digits and underscores.
    const char* name;
    eArrayKind kind;
    const char* hardwareVersion; // nullptr: no key
    // LED channels 0 to 253 need only object 6411h. From 254 on they lie in the bank objects, and
    // 255 objects of 255 sub-indexes each give the upper limit of 65025.
    const char* single;
    // For 300 LED channels the count must lie from 2 to 150. One bank would need sub-index 300,
    // while two banks hold 150 channels each and 150 banks hold 2 each. With 151 banks only one
    // channel would be left per bank, and channel 299 would need a 300th bank object.
    const char* bank;
    // Three limits apply: what the other outputs leave of 65535, 56830 for the tables (FFFFh -
    // 2201h = 65535 - 8705) and, on version 2, 255 for the brightness sub-indexes. A count of
    // 56831 on version 2 breaks the second and the third, and the text names the second.
    const char* group;
    // When the outputs pass 65535, the counts are added up as Single, Bank, Group, and the first
    // one that no longer fits is named with the room left for it: 30000, 30000 and 10000 leave the
    // groups 65535 - 1 - 60000 = 5534.
    std::string refused; // "" when the configuration opens
    // Single + Bank + Group + 1 for the global channel, on version 1 as well: 24, 1 and 2 make 28.
    int outputs;         // of a simulated array that opens; 0: not asked
};

// Each case opens a whole configuration from a directory of its own. No device is connected here,
// so a refusal comes from reading the entry alone.
class LedArrayConfigurationKeys : public ::testing::TestWithParam<SKeysCase>
{
protected:
    void SetUp() override
    {
        // The environment is a singleton shared by the tests of the process, and each case
        // registers its array under the same name LA, so whatever an earlier test left has to go
        // first.
        Orx::CEnvironment::getInstance()->shutdown();
        // The plugins are registered after the shutdown and before the configurator runs, since
        // the types named in the XML have to be known by then.
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
    }
    // Members are destroyed after TearDown, so the environment lets go of its devices while the
    // directory and the port setting still exist.
    void TearDown() override { Orx::CEnvironment::getInstance()->shutdown(); }

    // Writes the case as device_properties.xml, configures the environment from it and returns the
    // text of the configuration exception, or an empty text when the configuration opened. The
    // devices stay in the environment after the return, where the test looks them up.
    std::string open(const SKeysCase& c)
    {
        // The real type serves two kinds of case; what sets them apart is the Simulated element
        // added below.
        const char* type = c.kind == SIMULATED_TYPE ? "Orx::CSimLedArrayDevice" : "Orx::CLedArrayAnalogOutDevice";
        std::string device = std::string("<Device Name=\"LA\"><Type>") + type + "</Type><Bus>Line</Bus>";
        if (c.kind == REAL_MARKED_SIMULATED)
            device += "<Simulated>true</Simulated>";
        // A null version leaves the whole element out, which is how the default version is
        // reached. The check also keeps the null pointer out of the string concatenation, which
        // needs a valid C string.
        if (c.hardwareVersion != nullptr)
            device += std::string("<HardwareVersion>") + c.hardwareVersion + "</HardwareVersion>";
        // All three attributes are written in each case, so no count rests on a default.
        device += std::string("<ChannelCount Single=\"") + c.single + "\" Bank=\"" + c.bank + "\" Group=\"" + c.group +
                  "\"/>";
        // The Device element is closed only here, after the optional elements have been appended.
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
    // Pins the port search for the length of the test, so that a setting of the machine running it
    // has no say.
    OrxTest::CScopedEnv m_noSearch{RIX_SEARCH_PORTS_VARIABLE, std::string()};
};

TEST_P(LedArrayConfigurationKeys, AreReadWithTheirRange)
{
    const SKeysCase& c = GetParam();
    // The whole text is compared, which fixes the device, the key, the range and its reason
    // together.
    EXPECT_EQ(c.refused, open(c));
    // An entry that opens must also have made its device; a refused one is not asked for.
    if (c.refused.empty()) {
        EXPECT_TRUE(Orx::CEnvironment::getInstance()->deviceRegistry().exists("LA"));
    }
    // Zero skips the lookup for real arrays, which are not connected here and so have no layout of
    // their own to show, and for refused entries, which have no outputs.
    if (c.outputs != 0) {
        Orx::IAnalogOutInterface* outputs = Orx::IAnalogOutInterface::NameServer.lookup("LA");
        // Stops the case here, as the next line would dereference a null pointer.
        ASSERT_NE(nullptr, outputs);
        EXPECT_EQ(c.outputs, outputs->getNoOfChannels());
    }
}

using OrxTest::BankObjectsReason;

// Twelve LED channels never use a bank object, so on version 1 the bank count is bounded by the
// 16-bit numbering alone: 12 + 8692 + 56830 + 1 = 65535 opens. With 30000 channels, 117 banks
// would hold 256 each, one more than the sub-indexes allow, and 255 banks only 117 each, so that
// channel 29999 would need a 257th bank object. That leaves 118 to 254.
INSTANTIATE_TEST_SUITE_P(
    Entries, LedArrayConfigurationKeys,
    ::testing::Values(
        SKeysCase{"SimulatedVersion1", SIMULATED_TYPE, "1", "12", "1", "0", "", 14},
        SKeysCase{"SimulatedVersion2", SIMULATED_TYPE, "2", "24", "1", "2", "", 28},
        SKeysCase{"SimulatedNoVersion", SIMULATED_TYPE, nullptr, "12", "1", "0", "", 14},
        SKeysCase{"SimulatedVersionX", SIMULATED_TYPE, "x", "12", "1", "0",
                  "Device \"LA\": Value \"x\" of HardwareVersion is not a whole number from 1 to 2", 0},
        SKeysCase{"SimulatedVersionMinus1", SIMULATED_TYPE, "-1", "12", "1", "0",
                  "Device \"LA\": Value \"-1\" of HardwareVersion is not a whole number from 1 to 2", 0},
        SKeysCase{"SimulatedVersion3", SIMULATED_TYPE, "3", "12", "1", "0",
                  "Device \"LA\": Value \"3\" of HardwareVersion is not a whole number from 1 to 2", 0},
        SKeysCase{"SimulatedSingleMinus1", SIMULATED_TYPE, "2", "-1", "1", "0",
                  "Device \"LA\": Value \"-1\" of ChannelCount.<xmlattr>.Single is not a whole number from 0 "
                  "to 65535", 0},
        SKeysCase{"SimulatedGroupMinus1", SIMULATED_TYPE, "2", "12", "1", "-1",
                  "Device \"LA\": Value \"-1\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 65535", 0},
        SKeysCase{"SimulatedGroup65536", SIMULATED_TYPE, "2", "12", "1", "65536",
                  "Device \"LA\": Value \"65536\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 65535", 0},
        SKeysCase{"RealVersion2", REAL, "2", "12", "1", "0", "", 0},
        SKeysCase{"RealVersionX", REAL, "x", "12", "1", "0",
                  "Device \"LA\": Value \"x\" of HardwareVersion is not a whole number from 1 to 2", 0},
        SKeysCase{"RealVersion3", REAL, "3", "12", "1", "0",
                  "Device \"LA\": Value \"3\" of HardwareVersion is not a whole number from 1 to 2", 0},
        SKeysCase{"MarkedSimulatedVersion0", REAL_MARKED_SIMULATED, "0", "12", "1", "0",
                  "Device \"LA\": Value \"0\" of HardwareVersion is not a whole number from 1 to 2", 0},
        SKeysCase{"MarkedSimulatedGroupMinus1", REAL_MARKED_SIMULATED, "1", "12", "1", "-1",
                  "Device \"LA\": Value \"-1\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 65535", 0},
        // The outputs are numbered in 16 bits, the global channel last.
        SKeysCase{"SimulatedSingle65535", SIMULATED_TYPE, "2", "65535", "0", "0",
                  "Device \"LA\": Value \"65535\" of ChannelCount.<xmlattr>.Single is not a whole number from 0 "
                  "to 65534 (the outputs Single + Bank + Group + 1 must not exceed 65535)",
                  0},
        SKeysCase{"SimulatedLayoutPast16Bits", SIMULATED_TYPE, "2", "30000", "30000", "10000",
                  "Device \"LA\": Value \"10000\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 5534 (the outputs Single + Bank + Group + 1 must not exceed 65535)",
                  0},
        SKeysCase{"MarkedSimulatedLayoutPast16Bits", REAL_MARKED_SIMULATED, "1", "65534", "1", "0",
                  "Device \"LA\": Value \"1\" of ChannelCount.<xmlattr>.Bank is not a whole number from 0 "
                  "to 0 (the outputs Single + Bank + Group + 1 must not exceed 65535)",
                  0},
        // The group tables lie at 2201h + group, the last at FFFFh (version 1
        // leaves them out of the dictionary, which keeps the case quick).
        SKeysCase{"SimulatedLastGroupTableAtFFFFh", SIMULATED_TYPE, "1", "12", "1", "56830", "", 56844},
        SKeysCase{"SimulatedGroupTablePastFFFFh", SIMULATED_TYPE, "2", "12", "1", "56831",
                  "Device \"LA\": Value \"56831\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 56830 (the group tables 2201h + group must not pass object FFFFh)",
                  0},
        SKeysCase{"MarkedSimulatedGroupTablePastFFFFh", REAL_MARKED_SIMULATED, "1", "0", "0", "65534",
                  "Device \"LA\": Value \"65534\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 56830 (the group tables 2201h + group must not pass object FFFFh)",
                  0},
        // Where the outputs leave less room than the tables, theirs is the limit.
        SKeysCase{"SimulatedGroupsPastTheOutputsFirst", SIMULATED_TYPE, "2", "10000", "1", "56830",
                  "Device \"LA\": Value \"56830\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 "
                  "to 55533 (the outputs Single + Bank + Group + 1 must not exceed 65535)",
                  0},
        // Banks and groups of version 2 have their brightness at 2100h and
        // 2200h sub number + 1: 255 of each, sub 0 being the count.
        SKeysCase{"SimulatedBank255", SIMULATED_TYPE, "2", "12", "255", "0", "", 268},
        SKeysCase{"SimulatedBank256", SIMULATED_TYPE, "2", "12", "256", "0",
                  "Device \"LA\": Value \"256\" of ChannelCount.<xmlattr>.Bank is not a whole number from 0 to 255 "
                  "(the bank brightness 2100h sub bank + 1 must not pass sub-index 255)",
                  0},
        SKeysCase{"SimulatedGroup255", SIMULATED_TYPE, "2", "12", "1", "255", "", 269},
        SKeysCase{"SimulatedGroup256", SIMULATED_TYPE, "2", "12", "1", "256",
                  "Device \"LA\": Value \"256\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 to 255 "
                  "(the group brightness 2200h sub group + 1 must not pass sub-index 255)",
                  0},
        SKeysCase{"MarkedSimulatedGroup56830", REAL_MARKED_SIMULATED, "2", "12", "1", "56830",
                  "Device \"LA\": Value \"56830\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 to "
                  "255 (the group brightness 2200h sub group + 1 must not pass sub-index 255)",
                  0},
        // A version-1 array has no bank and no group outputs.
        SKeysCase{"SimulatedVersion1Bank256", SIMULATED_TYPE, "1", "12", "256", "256", "", 525},
        // LED channels beyond 253 lie in the bank objects 2101h to 21FFh, C /
        // B in each, on both versions.
        SKeysCase{"SimulatedLedChannelsPastSubIndex255", SIMULATED_TYPE, "1", "300", "1", "0",
                  "Device \"LA\": Value \"1\" of ChannelCount.<xmlattr>.Bank is not a whole number from 2 to 150" +
                      BankObjectsReason,
                  0},
        SKeysCase{"SimulatedLedChannelsPastBankObject21FFh", SIMULATED_TYPE, "2", "300", "151", "0",
                  "Device \"LA\": Value \"151\" of ChannelCount.<xmlattr>.Bank is not a whole number from 2 to 150" +
                      BankObjectsReason,
                  0},
        SKeysCase{"SimulatedLedChannelsWithoutBanks", SIMULATED_TYPE, "2", "255", "0", "0",
                  "Device \"LA\": Value \"0\" of ChannelCount.<xmlattr>.Bank is not a whole number from 1 to 255" +
                      BankObjectsReason,
                  0},
        SKeysCase{"SimulatedLedChannels300In150Banks", SIMULATED_TYPE, "2", "300", "150", "0", "", 451},
        SKeysCase{"SimulatedLedChannelsPastTheBankObjects", SIMULATED_TYPE, "2", "65026", "255", "0",
                  "Device \"LA\": Value \"65026\" of ChannelCount.<xmlattr>.Single is not a whole number from 0 to "
                  "65025" + BankObjectsReason,
                  0},
        // 254 banks hold at most 254 * 255 LED channels, 255 at least 255 * 255.
        SKeysCase{"SimulatedLedChannelsThatNoBanksHold", SIMULATED_TYPE, "1", "65024", "255", "0",
                  "Device \"LA\": Value \"65024\" of ChannelCount.<xmlattr>.Single is not a number of LED channels "
                  "that banks of equal size hold" + BankObjectsReason,
                  0},
        // Once numbered in 16 bits, the outputs had room for LED channels
        // without banks, or banks of one channel.
        SKeysCase{"SimulatedLargestLayout", SIMULATED_TYPE, "2", "65534", "0", "0",
                  "Device \"LA\": Value \"65534\" of ChannelCount.<xmlattr>.Single is not a whole number from 0 to "
                  "65025" + BankObjectsReason,
                  0},
        SKeysCase{"SimulatedLargestMixedLayout", SIMULATED_TYPE, "1", "30000", "30000", "5534",
                  "Device \"LA\": Value \"30000\" of ChannelCount.<xmlattr>.Bank is not a whole number from 118 to "
                  "254" + BankObjectsReason,
                  0},
        // The largest layouts whose outputs all have their objects.
        SKeysCase{"SimulatedLargestVersion2Layout", SIMULATED_TYPE, "2", "65025", "255", "254", "", 65535},
        SKeysCase{"SimulatedLargestVersion2LayoutPast16Bits", SIMULATED_TYPE, "2", "65025", "255", "255",
                  "Device \"LA\": Value \"255\" of ChannelCount.<xmlattr>.Group is not a whole number from 0 to 254 "
                  "(the outputs Single + Bank + Group + 1 must not exceed 65535)",
                  0},
        SKeysCase{"SimulatedLargestVersion1Layout", SIMULATED_TYPE, "1", "12", "8692", "56830", "", 65535}),
    [](const ::testing::TestParamInfo<SKeysCase>& info) { return std::string(info.param.name); });

} // namespace LedArrayConfigurationKeysTestCases
