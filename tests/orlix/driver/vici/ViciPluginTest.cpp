// The plug-in as the environment loads it: its entry points, the order of
// its factories, and valves configured through it.
#include "orlix/common/Exceptions.h"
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
#include <tuple>
#include <vector>

namespace {

using Orx::CEnvironment;

// Builds the text of a device_properties.xml that loads the orlix_vici plugin and holds the given
// device entries, or none for an empty string. The entries go in as they are, so they must already
// be well-formed XML.
std::string configuration(const std::string& devices)
{
    return "<Properties><Orlix><Environment/><PluginList><Plugin>orlix_vici</Plugin></PluginList>"
           "<DeviceList>" + devices + "</DeviceList></Orlix><Core><PluginList/></Core></Properties>";
}

// An entry for the real valve type with six positions. The extra text lands inside the Device
// element, which is how a case adds the Simulated key.
std::string viciEntry(const std::string& name, const std::string& port, int index, const char* extra = "")
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CViciValve</Type><SerialPort>" + port +
           "</SerialPort><ValveDeviceIndex>" + std::to_string(index) +
           "</ValveDeviceIndex><NumberOfPositions>6</NumberOfPositions>" + extra + "</Device>";
}

TEST(ViciPluginLibrary, ExportsItsEngineVersion)
{
    // Opened directly, without the environment. RTLD_NOW resolves the undefined symbols here, so a
    // missing function fails this line and not a later call; RTLD_LOCAL keeps the library's
    // symbols out of the global scope.
    void* library = dlopen(ORLIX_VICI_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    // dlsym finds a function by its plain name and returns an untyped pointer, so nothing but this
    // cast states the signature. It has to match the one in the plugin.
    auto version = reinterpret_cast<int (*)()>(dlsym(library, "getEngineVersion"));
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(1, version());
    EXPECT_NE(nullptr, dlsym(library, "registerPlugin"));
    // The version pointer leads into the library and must not be called from here on.
    dlclose(library);
}

// Gives each case an empty environment with the device and Sim plugins connected, and a temporary
// folder for its own configuration file. The Vici plugin is left out on purpose: it comes in
// through the plugin list of that file, as it does for a client.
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

    // Casts across from the valve interface to the device interface of the same object. The result
    // is null when the lookup gives null or the valve is not a device, so callers check it.
    static Orx::IDeviceInterface* device(const std::string& name)
    {
        return dynamic_cast<Orx::IDeviceInterface*>(Orx::IValve::NameServer.lookup(name));
    }

    OrxTest::CTempDir folder;
};

TEST_F(ViciConfiguration, RegistersTheValveThenTheSimulatedValve)
{
    folder.write("device_properties.xml", configuration(""));
    // Has to exist before configureEnvironment, which loads the plugin and so produces the lines
    // looked for.
    OrxTest::CLogCapture environmentLog("EnvLogger");
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    std::vector<std::string> registered;
    for (const std::string& line : environmentLog.messages()) {
        // The prefix picks the registration lines, and the second condition drops those of other
        // plugins. The comparison below then checks the order as well as the names.
        if (line.find("PluginRegistry: ") == 0 && line.find("Vici") != std::string::npos)
            registered.push_back(line);
    }
    EXPECT_EQ((std::vector<std::string>{"PluginRegistry: device factory Orx::CViciValve registered.",
                                        "PluginRegistry: device factory Orx::CSimViciValve registered."}),
              registered);
}

TEST_F(ViciConfiguration, ASimulatedEntryIsBuiltAsTheSimulatedValve)
{
    // BenchValve names the real type but carries the Simulated key, SimValve names the simulated
    // type itself. The port of BenchValve does not exist, so connecting works only if nobody opens
    // it.
    folder.write("device_properties.xml",
                 configuration(viciEntry("BenchValve", "/dev/no-such-port", 1, "<Simulated>true</Simulated>") +
                               "<Device Name=\"SimValve\"><Type>Orx::CSimViciValve</Type>"
                               "<NumberOfPositions>4</NumberOfPositions></Device>"));
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    CEnvironment::getInstance()->connect();
    for (const char* name : {"BenchValve", "SimValve"}) {
        Orx::IDeviceInterface* valve = device(name);
        ASSERT_NE(nullptr, valve) << name;
        // The fixed message belongs to the simulated valve and so tells which class was built,
        // whatever type the entry names.
        EXPECT_EQ(valve->getDevErrMsg(1), "Simulated Error Message") << name;
        EXPECT_EQ(valve->getBus(), nullptr) << name;
    }
    // Both are simulated valves, but the flag repeats the entry's key, which SimValve does not
    // have.
    EXPECT_TRUE(device("BenchValve")->isSimulated());
    EXPECT_FALSE(device("SimValve")->isSimulated());
    EXPECT_EQ(Orx::IValve::NameServer.lookup("BenchValve")->numberOfValvePositions(), 6);
    Orx::IValve::NameServer.lookup("SimValve")->switchToPosition(3);
    EXPECT_EQ(Orx::IValve::NameServer.lookup("SimValve")->actualValvePosition(), 3);
    CEnvironment::getInstance()->disconnect();
}

TEST_F(ViciConfiguration, RealValvesShareTheirPort)
{
    // Plays two valves on one serial line, with device indices 1 and 2. It is set up before the
    // file is written because both entries need its port path.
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
    // The line counts positions from 1 and the valve interface from 0, so 2 arrives as 3 and 5 as
    // 6. Different targets show that each command reached the valve with its own index.
    EXPECT_EQ(twin.position(1), 3);
    EXPECT_EQ(twin.position(2), 6);
    // Asked after the other valve has switched, so an answer mixed up on the shared line would
    // show as 5.
    EXPECT_EQ(a->actualValvePosition(), 2);
    // Done here and not left to TearDown, because the twin is a local object and is gone before
    // TearDown runs.
    CEnvironment::getInstance()->disconnect();
}

} // namespace

namespace ViciPositionCountCases {

// The line protocol numbers positions 1 to 99: other counts are refused
// while the configuration is read, naming the valve and the key.
struct SCountCase
{
    // Kept as text, so that the cases can hold values that are not whole numbers in plain digits.
    const char* text;
    const char* refused; // "" when accepted
};

// Inherits the fixture, so each combination gets a fresh environment and folder. The bool chooses
// between the simulated type and the real type with the Simulated key.
class ViciPositionCount : public ViciConfiguration,
                          public ::testing::WithParamInterface<std::tuple<bool, SCountCase>>
{
};

TEST_P(ViciPositionCount, IsAWholeNumberFrom1To99)
{
    const bool simulatedType = std::get<0>(GetParam());
    const SCountCase& c = std::get<1>(GetParam());
    // Both entries end up as a simulated valve and need no port, so the outcome depends on the
    // count alone and has to be the same for both types.
    const std::string entry =
        simulatedType ? std::string("<Device Name=\"V\"><Type>Orx::CSimViciValve</Type><NumberOfPositions>") + c.text +
                            "</NumberOfPositions></Device>"
                      : std::string("<Device Name=\"V\"><Type>Orx::CViciValve</Type><Simulated>true</Simulated>"
                                    "<SerialPort>/dev/no-such-port</SerialPort><ValveDeviceIndex>1</ValveDeviceIndex>"
                                    "<NumberOfPositions>") +
                            c.text + "</NumberOfPositions></Device>";
    folder.write("device_properties.xml", configuration(entry));
    // Stays empty when the configuration is accepted, so the one comparison below covers
    // acceptance and refusal. An exception of another type is not caught and fails the case.
    std::string refusal;
    try {
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    } catch (const Orx::CConfigurationException& e) {
        refusal = e.what();
    }
    EXPECT_EQ(c.refused, refusal);
    if (std::string(c.refused).empty()) {
        ASSERT_NE(nullptr, Orx::IValve::NameServer.lookup("V"));
        EXPECT_EQ(std::stoi(c.text), Orx::IValve::NameServer.lookup("V")->numberOfValvePositions());
    }
}

// Two types and seven counts make 14 cases. 1 and 99 are the ends of the range, 0 and 100 their
// neighbours outside. 1000000000 still fits a 32-bit int and fails on the range, while 1e9 already
// fails the conversion, hence the different message.
INSTANTIATE_TEST_SUITE_P(Counts, ViciPositionCount,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(
                                                SCountCase{"1", ""}, SCountCase{"99", ""},
                                                SCountCase{"0", "NumberOfPositions must be at least 1, not 0"},
                                                SCountCase{"-3", "NumberOfPositions must be at least 1, not -3"},
                                                SCountCase{"100", "Device \"V\": Value \"100\" of NumberOfPositions "
                                                                  "is not a whole number from 1 to 99"},
                                                SCountCase{"1000000000",
                                                           "Device \"V\": Value \"1000000000\" of "
                                                           "NumberOfPositions is not a whole number from 1 to 99"},
                                                SCountCase{"1e9", "Device \"V\": Value \"1e9\" of "
                                                                  "NumberOfPositions does not convert to int"})));

} // namespace ViciPositionCountCases
