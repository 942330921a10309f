// Opening, starting, stopping and closing a configuration through the bus
// C API: the order of the steps, what survives a failure, and the texts.
#include "tests/orlix/c_api/BusApiTestDevice.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "platform/can/net/VirtualCanNet.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <string>

namespace OrxTest {
namespace {

using LifecycleTest = CBusApiTest;

// A configuration with one simulated axis under the given name.
std::string axisConfiguration(const CTempDir& dir, const std::string& name,
                              const std::string& pluginList = "<PluginList/>")
{
    // The name serves as folder name and as device name, so one temporary directory can hold
    // several configurations side by side.
    dir.write(name + "/device_properties.xml",
              devicePropertiesXml(pluginList + "<DeviceList><Device Name=\"" + name
                                  + "\"><Type>Orx::CSimAxis</Type></Device></DeviceList>"));
    return dir.file(name);
}

TEST_F(LifecycleTest, SecondOpenClosesTheFirstConfiguration)
{
    CTempDir dir;
    ASSERT_EQ(OXB_Open(axisConfiguration(dir, "First").c_str(), nullptr), 0) << lastError();
    // This device is in neither property file, so its absence after the second open shows that
    // additions made at run time go down with the first configuration.
    CBusApiTestDevice::addToConfiguration("Extra");

    // Capturing begins after the first open, so the single disconnect counted below belongs to the
    // closing of First.
    CLogCapture env("EnvLogger");
    ASSERT_EQ(OXB_Open(axisConfiguration(dir, "Second").c_str(), nullptr), 0) << lastError();
    EXPECT_EQ(env.count("Environment disconnect"), 1);
    EXPECT_FALSE(CBusApiTestDevice::nameServer().isRegistered("Extra"));
    // The whole list is compared: a leftover First fails the test just as a missing Second does.
    EXPECT_EQ(Orx::CEnvironment::getInstance()->deviceRegistry().getAllNames(),
              std::vector<std::string>{"Second"});
}

TEST_F(LifecycleTest, FailedOpenLeavesNothingOpenToClose)
{
    CTempDir dir;
    ASSERT_EQ(OXB_Open(axisConfiguration(dir, "Good").c_str(), nullptr), 0) << lastError();

    // Neither element is closed, so this is not well-formed XML and the open has to fail after
    // First's successor, the good configuration, is already in place.
    dir.write("Broken/device_properties.xml", "<Properties><Orlix>");
    CLogCapture api("CApiLogger");
    EXPECT_EQ(OXB_Open(dir.file("Broken").c_str(), nullptr), -515);
    // The same text must arrive in two places: where the client asks for the last error, and once
    // on CApiLogger behind a fixed prefix.
    const std::string text = lastError();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(api.count("unexpected exception: " + text), 1);

    // The good configuration went with the failed attempt; nothing is open,
    // so the next opening has nothing to disconnect.
    CLogCapture env("EnvLogger");
    ASSERT_EQ(OXB_Open(axisConfiguration(dir, "Again").c_str(), nullptr), 0) << lastError();
    EXPECT_EQ(env.count("Environment disconnect"), 0);
}

TEST_F(LifecycleTest, DeeplyNestedConfigurationIsRefusedOnASmallStack)
{
    CTempDir dir;
    std::string deep;
    for (int level = 0; level < 5000; ++level)
        deep.insert(deep.size() / 2, "<Deep></Deep>");
    dir.write("Deep/device_properties.xml", devicePropertiesXml("<PluginList/>" + deep));

    // The lambda fills both variables by reference, and the checks read them after it has run.
    long result = 0;
    std::string text;
    // The last error text belongs to the calling thread.
    runOnSmallStack([&] {
        result = OXB_Open(dir.file("Deep").c_str(), nullptr);
        text = lastError();
    });
    EXPECT_EQ(result, -515);
    EXPECT_EQ(text, "Configuration file " + dir.file("Deep/device_properties.xml")
                        + " nests elements deeper than 100 levels.");
}

TEST_F(LifecycleTest, DirectoryNamedLikeThePropertyFilePassesTheChecks)
{
    CTempDir dir;
    // A folder stands where the file is expected, so a check for mere existence succeeds. The open
    // must still end in -515, with a text that names the path.
    boost::filesystem::create_directories(dir.file("Odd/device_properties.xml"));
    EXPECT_EQ(OXB_Open(dir.file("Odd").c_str(), nullptr), -515);
    EXPECT_NE(lastError().find("device_properties.xml"), std::string::npos) << lastError();
}

TEST_F(LifecycleTest, PluginThatCannotLoadItsDriverFailsTheOpen)
{
    CTempDir dir;
    dir.write("Plugged/device_properties.xml",
              devicePropertiesXml("<PluginList><Plugin>orlix_bus_api_testplugin</Plugin>"
                                  "</PluginList><DeviceList><Device Name=\"Widget\">"
                                  "<Type>OrxTest::CMissingDriver</Type></Device></DeviceList>"));
    const std::string folder = dir.file("Plugged");

    CLogCapture api("CApiLogger");
    // The second argument is the folder to search for plug-ins. With it the type is known and the
    // failure moves on to the driver library, which has its own code, -521; the last open of this
    // test leaves the folder out and gets -515.
    EXPECT_EQ(OXB_Open(folder.c_str(), ORLIX_BUS_API_TEST_PLUGIN_DIR), -521);
    EXPECT_EQ(lastError(), "Driver library libmissing.so cannot be loaded");
    EXPECT_EQ(api.count("Driver library libmissing.so cannot be loaded"), 1);

    // Without the search path the plug-in is not found and the type unknown.
    EXPECT_EQ(OXB_Open(folder.c_str(), nullptr), -515);
}

TEST_F(LifecycleTest, StartTakesAtLeastOneSecondAndRequestsStart)
{
    CLogCapture env("EnvLogger");
    // The steady clock cannot be set back, so the lower limit holds even when the system time is
    // changed during the wait.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(OXB_Start(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
    EXPECT_EQ(env.count("Communication state request: START"), 1);
}

TEST_F(LifecycleTest, StartNamesTheBusAndTheControllerThatCannotBeOpened)
{
    // No CAN interface on the virtual network: the controller's own code
    // stays the result, and the text says which bus and which controller.
    vcanReset();
    CTempDir dir;
    dir.write("NoInterface/device_properties.xml",
              devicePropertiesXml("<BusList><Bus><Type>Orx::CParloCANopenBus</Type>"
                                  "<BusName>CAN1</BusName>"
                                  "<CANController Type=\"Zub::CVci3CanController\"/>"
                                  "<CANDevice>can0</CANDevice><ForceConnect>true</ForceConnect>"
                                  "</Bus></BusList>"));
    // Opening succeeds without any CAN interface; the missing hardware shows first in the result
    // of OXB_Start.
    ASSERT_EQ(OXB_Open(dir.file("NoInterface").c_str(), nullptr), 0) << lastError();
    // The result is the controller's error code with its sign turned: 0x207 is 2 * 256 + 7 = 519,
    // which gives -519. The text shows the same number in both notations.
    EXPECT_EQ(OXB_Start(), -519);
    EXPECT_EQ(lastError(), "Bus CAN1: the CAN controller Zub::CVci3CanController (device can0) "
                           "could not be opened: Error 0x207 (519d) - No data available");
    // A failed start leaves the configuration open, and closing it must still succeed.
    EXPECT_EQ(OXB_Close(), 0);
}

TEST_F(LifecycleTest, LifeCycleOfTheTestConfiguration)
{
    ASSERT_EQ(OXB_Open(busApiConfigFolder().c_str(), nullptr), 0) << lastError();
    // Made after the open, so that a disconnect of some earlier configuration is not counted here.
    CLogCapture env("EnvLogger");
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(OXB_Start(), 0) << lastError();
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
    EXPECT_EQ(env.count("Environment connect"), 1);
    EXPECT_EQ(env.count("Communication state request: START"), 1);

    // Emptied so that the counts after OXB_Stop do not include records from the start.
    env.clear();
    EXPECT_EQ(OXB_Stop(), 0);
    EXPECT_EQ(env.count("Communication state request: SET_PREOPERATIONAL"), 1);
    EXPECT_EQ(env.count("Environment disconnect"), 0);

    // Stopped, not disconnected: the simulated dictionary still answers.
    const dev_hdl sensors = handleOf(Orx::IAnalogInInterface::NameServer.lookup("Sensors"));
    const uint32_t value = 0x11223344;
    // The write goes through a client handle, so a result of 0 shows that the handle, the device
    // and its dictionary all outlive the stop.
    EXPECT_EQ(OXB_WriteDevParam(sensors, 0x20010000u, &value, sizeof value, 1), 0) << lastError();

    EXPECT_EQ(OXB_Close(), 0);
    // The capture has not been cleared since before OXB_Stop, so this is the one disconnect of
    // stop and close together, and the earlier count of 0 places it in the close.
    EXPECT_EQ(env.count("Environment disconnect"), 1);
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("Sensors"));
}

// The local control-loop plug-in is built in: its channels and its default
// bus "LocalBus" come with every configuration, and closing stops the loops.
TEST_F(LifecycleTest, LocalControlLoopsOpenRunAndClose)
{
    ASSERT_EQ(OXB_Open((std::string(ORLIX_CONFIG_DIR) + "/sim_local_control").c_str(), nullptr), 0)
        << lastError();
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    ASSERT_TRUE(environment->busRegistry().exists("LocalBus"));
    // The shared pointer keeps the bus object alive beyond OXB_Close, which lets the test ask for
    // its connection state afterwards.
    const std::shared_ptr<Orx::IBus> bus = environment->busRegistry().get("LocalBus");
    EXPECT_EQ(bus->getBusTypeName(), "Orx::CLocalBus");
    for (const char* name : {"OvenPid", "BathCascade", "Thermostat", "LagPid", "Peltier",
                             "Stirrer", "DosingFlow"})
        EXPECT_TRUE(Orx::CLocalControllerChannel::NameServer.isRegistered(name)) << name;

    ASSERT_EQ(OXB_Start(), 0) << lastError();
    EXPECT_TRUE(bus->isConnected());
    // A lag element in place of hardware: the loop runs on its own.
    Orx::CLocalControllerChannel* lag = Orx::CLocalControllerChannel::NameServer.lookup("LagPid");
    // This is a plain pointer to an object of the configuration and must not be used after
    // OXB_Close. The last check therefore asks the name server by name instead.
    lag->setEnabled(true);
    EXPECT_TRUE(lag->isControlLoopEnabled());

    // There is no OXB_Stop before this, and the loop of LagPid is still enabled: the close has to
    // cope with a running loop.
    EXPECT_EQ(OXB_Close(), 0) << lastError();
    EXPECT_FALSE(bus->isConnected());
    EXPECT_FALSE(Orx::CLocalControllerChannel::NameServer.isRegistered("LagPid"));
}

// A configuration may list "LocalBus" itself: the plug-in's bus stays.
TEST_F(LifecycleTest, ConfiguredLocalBusOpens)
{
    CTempDir dir;
    dir.write("Local/device_properties.xml",
              devicePropertiesXml("<BusList><Bus><Type>Orx::CLocalBus</Type>"
                                  "<BusName>LocalBus</BusName></Bus></BusList>"));
    ASSERT_EQ(OXB_Open(dir.file("Local").c_str(), nullptr), 0) << lastError();
    Orx::CBusRegistry& buses = Orx::CEnvironment::getInstance()->busRegistry();
    // The exact list shows two things: LocalBus is there once although both the plug-in and the
    // file name it, and SimulatedBus is there although the file does not list it.
    EXPECT_EQ(buses.getAllNames(), (std::vector<std::string>{"LocalBus", "SimulatedBus"}));
    EXPECT_EQ(buses.get("LocalBus")->getBusTypeName(), "Orx::CLocalBus");
    ASSERT_EQ(OXB_Start(), 0) << lastError();
    EXPECT_TRUE(buses.get("LocalBus")->isConnected());
}

} // namespace
} // namespace OrxTest
