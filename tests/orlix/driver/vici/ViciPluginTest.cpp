// The plug-in as the environment loads it: its entry points, the order of
// its factories, and valves configured through it.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/serial/ViciValveTwin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Orx::CEnvironment;

std::string configuration(const std::string& devices)
{
    return "<Properties><Orlix><Environment/><PluginList><Plugin>orlix_vici</Plugin></PluginList>"
           "<DeviceList>" + devices + "</DeviceList></Orlix><Core><PluginList/></Core></Properties>";
}

std::string viciEntry(const std::string& name, const std::string& port, int index, const char* extra = "")
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CViciValve</Type><SerialPort>" + port +
           "</SerialPort><ValveDeviceIndex>" + std::to_string(index) +
           "</ValveDeviceIndex><NumberOfPositions>6</NumberOfPositions>" + extra + "</Device>";
}

TEST(ViciPluginLibrary, ExportsItsEngineVersion)
{
    void* library = dlopen(ORLIX_VICI_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto version = reinterpret_cast<int (*)()>(dlsym(library, "getEngineVersion"));
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(1, version());
    EXPECT_NE(nullptr, dlsym(library, "registerPlugin"));
    dlclose(library);
}

class ViciConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    static Orx::IDeviceInterface* device(const std::string& name)
    {
        return dynamic_cast<Orx::IDeviceInterface*>(Orx::IValve::NameServer.lookup(name));
    }

    OrxTest::CTempDir folder;
};

TEST_F(ViciConfiguration, RegistersTheValveThenTheSimulatedValve)
{
    folder.write("device_properties.xml", configuration(""));
    OrxTest::CLogCapture environmentLog("EnvLogger");
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    std::vector<std::string> registered;
    for (const std::string& line : environmentLog.messages()) {
        if (line.find("PluginRegistry: ") == 0 && line.find("Vici") != std::string::npos)
            registered.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{"PluginRegistry: device factory Orx::CViciValve registered.",
                                        "PluginRegistry: device factory Orx::CSimViciValve registered."}),
              registered);
}

TEST_F(ViciConfiguration, ASimulatedEntryIsBuiltAsTheSimulatedValve)
{
    folder.write("device_properties.xml",
                 configuration(viciEntry("BenchValve", "/dev/no-such-port", 1, "<Simulated>true</Simulated>") +
                               "<Device Name=\"SimValve\"><Type>Orx::CSimViciValve</Type>"
                               "<NumberOfPositions>4</NumberOfPositions></Device>"));
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    CEnvironment::getInstance()->connect();
    for (const char* name : {"BenchValve", "SimValve"}) {
        Orx::IDeviceInterface* valve = device(name);
        ASSERT_NE(nullptr, valve) << name;
        EXPECT_EQ(valve->getDevErrMsg(1), "Simulated Error Message") << name;
        EXPECT_EQ(valve->getBus(), nullptr) << name;
    }
    EXPECT_TRUE(device("BenchValve")->isSimulated());
    EXPECT_FALSE(device("SimValve")->isSimulated());
    EXPECT_EQ(Orx::IValve::NameServer.lookup("BenchValve")->numberOfValvePositions(), 6);
    Orx::IValve::NameServer.lookup("SimValve")->switchToPosition(3);
    EXPECT_EQ(Orx::IValve::NameServer.lookup("SimValve")->actualValvePosition(), 3);
    CEnvironment::getInstance()->disconnect();
}

TEST_F(ViciConfiguration, RealValvesShareTheirPort)
{
    OrxTest::CViciValveTwin twin;
    ASSERT_TRUE(twin.ok());
    twin.addValve(1, 6);
    twin.addValve(2, 6);
    folder.write("device_properties.xml", configuration(viciEntry("LineValveA", twin.portPath(), 1) +
                                                        viciEntry("LineValveB", twin.portPath(), 2)));
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    CEnvironment::getInstance()->connect();
    Orx::IValve* a = Orx::IValve::NameServer.lookup("LineValveA");
    Orx::IValve* b = Orx::IValve::NameServer.lookup("LineValveB");
    a->switchToPosition(2);
    b->switchToPosition(5);
    EXPECT_EQ(twin.position(1), 3);
    EXPECT_EQ(twin.position(2), 6);
    EXPECT_EQ(a->actualValvePosition(), 2);
    CEnvironment::getInstance()->disconnect();
}

} // namespace
