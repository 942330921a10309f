// "ChannelNo" of every channel type of the device layer, read while the
// configuration is opened: a number that does not fit 16 bits is refused
// with the channel and the key, never wrapped to another channel.
#include "orlix/common/Exceptions.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace OrxTest;

namespace ChannelNumberConfigurationTestCases {

// Pairs a channel type with the fake device type that can host it. The two must match, since a
// channel looks for its device among devices of its own kind.
struct SChannelKind
{
    const char* channelType;
    const char* deviceType;
};

// Both suites run over this table, so a row added here is tested with the refused and the accepted
// texts alike.
const SChannelKind ChannelKinds[] = {
    {"Orx::CAnalogInChannel", "OrxTest::CFakeAnalogInDevice"},
    {"Orx::CAnalogOutChannel", "OrxTest::CFakeAnalogOutDevice"},
    {"Orx::CDigitalInChannel", "OrxTest::CFakeDigitalInDevice"},
    {"Orx::CDigitalOutChannel", "OrxTest::CFakeDigitalOutDevice"},
    {"Orx::CControllerChannel", "OrxTest::CFakeControllerDevice"},
    {"Orx::CBufferedAnalogInChannel", "OrxTest::CFakeBufferedAnalogInDevice"},
};

class ChannelNumberTest : public CEnvironmentTestBase,
                          public ::testing::WithParamInterface<std::tuple<SChannelKind, const char*>>
{
protected:
    // Opens a configuration with one device of the kind and one channel on it.
    std::string open(const std::string& channelNo)
    {
        const SChannelKind& kind = std::get<0>(GetParam());
        // The number goes into the XML as it stands, so the texts must not contain markup
        // characters.
        m_dir.write("device_properties.xml",
                    devicePropertiesXml(std::string("<DeviceList><Device Name=\"Dev\"><Type>") + kind.deviceType +
                                            "</Type></Device></DeviceList><ChannelList><Channel Name=\"Ch\">"
                                            "<Type>" + kind.channelType + "</Type><Device>Dev</Device><ChannelNo>" +
                                            channelNo + "</ChannelNo></Channel></ChannelList>",
                                        ""));
        // The plugin and the fake device factories have to be hooked up before the configuration
        // is opened, because its type names are resolved through them.
        Orx::registerDevicePlugin();
        environment()->registerFactories().connect([] { registerFakeIoDeviceFactories(); });
        // Returns the text of the configuration error, or an empty string if the configuration
        // opened.
        return messageOf<Orx::CConfigurationException>(
            [&] { Orx::CBremaEnvironmentConfigurator().configureEnvironment(m_dir.path()); });
    }

    CTempDir m_dir;
};

using RefusedChannelNumber = ChannelNumberTest;

// The alias gives the fixture a second suite name with its own list of texts. Besides the message,
// the test checks that the refused channel is not left in the registry.
TEST_P(RefusedChannelNumber, NamesTheChannelAndTheKey)
{
    const std::string text = std::get<1>(GetParam());
    EXPECT_EQ(open(text), "Channel \"Ch\": Value \"" + text + "\" of ChannelNo is not a whole number from 0 to 65535");
    EXPECT_FALSE(environment()->ioChannelRegistry().exists("Ch"));
}

// Cut to 16 bits, -1 would become 65535, 65536 would become 0 and 99999 would become 34463, each a
// valid number of another channel. Six kinds with six texts give 36 tests.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedChannelNumber,
                         ::testing::Combine(::testing::ValuesIn(ChannelKinds),
                                            ::testing::Values("-1", "65536", "99999", "x", "1.5", "")));

using AcceptedChannelNumber = ChannelNumberTest;

TEST_P(AcceptedChannelNumber, BindsTheChannel)
{
    EXPECT_EQ(open(std::get<1>(GetParam())), "");
    EXPECT_TRUE(environment()->ioChannelRegistry().exists("Ch"));
}

// 0 is the lowest valid number, and the blanks around 7 show that surrounding spaces are
// tolerated, while the empty text above is refused.
INSTANTIATE_TEST_SUITE_P(Texts, AcceptedChannelNumber,
                         ::testing::Combine(::testing::ValuesIn(ChannelKinds), ::testing::Values("0", " 7 ")));

} // namespace ChannelNumberConfigurationTestCases
