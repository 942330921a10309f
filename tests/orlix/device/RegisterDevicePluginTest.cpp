/*
 * Checks that registerDevicePlugin connects to the environment's registerFactories signal, and
 * that the factories it brings are enough to open a real configuration. Nothing is registered by
 * the connection itself; emitting the signal fills the device and channel factory registries, and
 * the log shows the order. The last test goes the whole way from an XML file through the
 * configurator to channels of the right type with their configured properties. Log captures are
 * set up after connecting and before emitting, so they hold just the messages of the emission.
 */
#include "orlix/device/RegisterDevicePlugin.h"

#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/BufferedAnalogInChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/DigitalOutPWMTimer.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/FakeIoDevices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace OrxTest;

namespace {

// The order matters: the first test compares the log with this table entry by entry.
const char* const ChannelTypes[] = {"Orx::CControllerChannel",  "Orx::CAnalogInChannel",
                                    "Orx::CAnalogOutChannel",   "Orx::CDigitalInChannel",
                                    "Orx::CDigitalOutChannel",  "Orx::CBufferedAnalogInChannel"};

class RegisterDevicePluginTest : public CEnvironmentTestBase
{
};

TEST_F(RegisterDevicePluginTest, OneEmissionRegistersTheFactoriesInTableOrder)
{
    Orx::registerDevicePlugin();
    CLogCapture env("EnvLogger");
    // The first pair of parentheses fetches the signal, the second emits it.
    environment()->registerFactories()();
    EXPECT_EQ(env.count("Registering Device plugin factories"), 1);
    // Keeps the messages that begin with "Factory ", in log order. Calling rfind with position 0
    // compares only at the start of the text, which makes it a prefix test.
    std::vector<std::string> registered;
    for (const auto& message : env.messages())
        if (message.rfind("Factory ", 0) == 0)
            registered.push_back(message);
    // Device factories, channel factories, then the syringe pump once more.
    const std::vector<std::string> deviceTypes = {
        "Orx::CValveWithVoltageDrop", "Orx::CDigitalIoValve", "BremaV::CRotationValve",
        "Orx::CMotorizedValve",       "Orx::CPeristalticPump", "Orx::CSyringePump",
        "Orx::CDuofluxPump"};
    std::vector<std::string> expected = deviceTypes;
    expected.insert(expected.end(), std::begin(ChannelTypes), std::end(ChannelTypes));
    // The syringe pump is announced a second time although its name is taken, which gives 14
    // messages for 13 registered factories, 7 for devices and 6 for channels.
    expected.push_back("Orx::CSyringePump");
    // An assertion that ends the test, because the loop below indexes both vectors with the same
    // counter.
    ASSERT_EQ(registered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(registered[i], "Factory " + expected[i] + " registered in registry");
    // Looks each factory up under its name and asks it for its type name, which catches a factory
    // entered under a wrong key.
    for (const char* type : ChannelTypes)
        EXPECT_EQ(environment()->getIoChannellFactoryRegistry().get(type)->getTypeName(), type);
    for (const std::string& type : deviceTypes)
        EXPECT_EQ(environment()->getDeviceFactoryRegistry().get(type)->getTypeName(), type);
    // The second syringe-pump factory found its name taken.
    EXPECT_EQ(environment()->getDeviceFactoryRegistry().count(), 7);
    EXPECT_EQ(environment()->getIoChannellFactoryRegistry().count(), 6);
}

TEST_F(RegisterDevicePluginTest, TwoConnectionsRegisterOnceAndLogTwice)
{
    Orx::registerDevicePlugin();
    Orx::registerDevicePlugin();
    CLogCapture env("EnvLogger");
    // Each of the two connections runs the whole registration.
    environment()->registerFactories()();
    EXPECT_EQ(env.count("Registering Device plugin factories"), 2);
    EXPECT_EQ(env.count("Factory Orx::CAnalogInChannel registered in registry"), 2);
    EXPECT_NO_THROW(environment()->getIoChannellFactoryRegistry().get("Orx::CAnalogInChannel"));
    // Each run announces the syringe pump twice, so two runs give 2 × 2 = 4 messages, while the
    // registries keep 7 and 6 entries because names already taken add nothing.
    EXPECT_EQ(env.count("Factory Orx::CSyringePump registered in registry"), 4);
    EXPECT_EQ(environment()->getDeviceFactoryRegistry().count(), 7);
    EXPECT_EQ(environment()->getIoChannellFactoryRegistry().count(), 6);
}

TEST_F(RegisterDevicePluginTest, ConfigurationWithOneChannelOfEachTypeOpens)
{
    CTempDir dir;
    // Six fake devices, each with one channel of the matching type. The channels use the numbers 0
    // to 5, one each, and most carry a property that is read back below.
    dir.write("device_properties.xml",
              devicePropertiesXml(
                  "<DeviceList>"
                  "<Device Name=\"AI\"><Type>OrxTest::CFakeAnalogInDevice</Type></Device>"
                  "<Device Name=\"AO\"><Type>OrxTest::CFakeAnalogOutDevice</Type></Device>"
                  "<Device Name=\"DI\"><Type>OrxTest::CFakeDigitalInDevice</Type></Device>"
                  "<Device Name=\"DO\"><Type>OrxTest::CFakeDigitalOutDevice</Type></Device>"
                  "<Device Name=\"CTRL\"><Type>OrxTest::CFakeControllerDevice</Type></Device>"
                  "<Device Name=\"BAI\"><Type>OrxTest::CFakeBufferedAnalogInDevice</Type></Device>"
                  "</DeviceList><ChannelList>"
                  "<Channel Name=\"cAI\"><Type>Orx::CAnalogInChannel</Type><Device>AI</Device>"
                  "<ChannelNo>0</ChannelNo><ScalingFactor>2</ScalingFactor>"
                  "<ScalingOffset>0</ScalingOffset></Channel>"
                  "<Channel Name=\"cAO\"><Type>Orx::CAnalogOutChannel</Type><Device>AO</Device>"
                  "<ChannelNo>1</ChannelNo><OutputValueMax>10</OutputValueMax></Channel>"
                  "<Channel Name=\"cDI\"><Type>Orx::CDigitalInChannel</Type><Device>DI</Device>"
                  "<ChannelNo>2</ChannelNo><Inverted>true</Inverted></Channel>"
                  "<Channel Name=\"cDO\"><Type>Orx::CDigitalOutChannel</Type><Device>DO</Device>"
                  "<ChannelNo>3</ChannelNo><PWMCycleDuration_ms>200</PWMCycleDuration_ms>"
                  "</Channel>"
                  "<Channel Name=\"cPID\"><Type>Orx::CControllerChannel</Type><Device>CTRL</Device>"
                  "<ChannelNo>4</ChannelNo></Channel>"
                  "<Channel Name=\"cBAI\"><Type>Orx::CBufferedAnalogInChannel</Type>"
                  "<Device>BAI</Device><ChannelNo>5</ChannelNo></Channel>"
                  "</ChannelList>",
                  ""));
    // Both connections have to be in place before the configurator runs. This test never emits the
    // signal itself, and without the second connection the fake device types in the file would
    // have no factory.
    Orx::registerDevicePlugin();
    environment()->registerFactories().connect([] { registerFakeIoDeviceFactories(); });
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(dir.path());

    auto& channels = environment()->ioChannelRegistry();
    // The registry returns a general channel pointer, so the cast checks that the configured type
    // was really built. The assertion after it guards the dereferences that follow.
    auto analogIn = std::dynamic_pointer_cast<Orx::CAnalogInChannel>(channels.get("cAI"));
    ASSERT_NE(analogIn, nullptr);
    // Sets the raw input at channel number 0 of the fake. With the configured factor 2 and offset
    // 0, the value 1.5 is read back as 3.0.
    dynamic_cast<CFakeAnalogInDevice*>(analogIn->analogInDevice())->setInput(0, 1.5);
    EXPECT_EQ(analogIn->readInput(), 3.0);
    auto analogOut = std::dynamic_pointer_cast<Orx::CAnalogOutChannel>(channels.get("cAO"));
    ASSERT_NE(analogOut, nullptr);
    EXPECT_EQ(analogOut->maxOutputValue(), 10.0);
    auto digitalIn = std::dynamic_pointer_cast<Orx::CDigitalInChannel>(channels.get("cDI"));
    ASSERT_NE(digitalIn, nullptr);
    // No input was set on the fake, so it is the Inverted property that makes the channel read as
    // on.
    EXPECT_TRUE(digitalIn->isOn());
    auto digitalOut = std::dynamic_pointer_cast<Orx::CDigitalOutChannel>(channels.get("cDO"));
    ASSERT_NE(digitalOut, nullptr);
    // The cycle duration was given as 200 in milliseconds and has to arrive without conversion.
    EXPECT_EQ(digitalOut->pwmControl().cycleDuration_ms(), 200u);
    EXPECT_NE(std::dynamic_pointer_cast<Orx::CControllerChannel>(channels.get("cPID")), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Orx::CBufferedAnalogInChannel>(channels.get("cBAI")),
              nullptr);
    // The name server of the channel class has to know the very object that the registry holds,
    // not a second one built under the same name.
    EXPECT_EQ(Orx::CAnalogInChannel::NameServer.lookup("cAI"), analogIn.get());

    // The configured environment also has to go through connecting and disconnecting without an
    // exception.
    environment()->connect();
    environment()->disconnect();
}

} // namespace
