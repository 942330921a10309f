// The plug-in as the environment loads it: its entry points, its factories,
// and the LED array configuration that names it.
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/serial/LedArrayTwin.h"

#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Orx::CAnalogOutChannel;
using Orx::CEnvironment;

// The global symbols a shared library defines in its dynamic symbol table.
std::set<std::string> exportedSymbols(const std::string& path)
{
    // The whole library is read into memory, so the ELF tables below can be reached by adding
    // their byte offsets to the start of the image.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // A path that can't be opened gives an empty image and ends here. The empty set then fails the
    // caller's comparison, and no header is read from missing data.
    if (image.size() < sizeof(Elf64_Ehdr))
        return names;
    // The casts expect a 64-bit ELF file in the byte order of the machine that runs the test.
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // For a dynamic symbol section, sh_link is the index of the string table that goes with
        // it, and each st_name is a byte offset into that table.
        const char* strings = image.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        // The count comes from the section's size in bytes. Entry 0 is the reserved null symbol,
        // which is undefined and so drops out at the filter below.
        for (std::size_t n = 0; n < sections[i].sh_size / sizeof(Elf64_Sym); ++n) {
            const unsigned char binding = ELF64_ST_BIND(symbols[n].st_info);
            // An undefined symbol is one the library imports, so it isn't counted. Weak
            // definitions count as well as global ones, because inline functions and template
            // instances are emitted as weak and are just as visible to a loader.
            if (symbols[n].st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert(strings + symbols[n].st_name);
        }
    }
    return names;
}

TEST(LedArrayPluginLibrary, ExportsOnlyItsTwoEntryPoints)
{
    // The sets are compared whole, so one extra visible symbol fails the test just as a missing
    // entry point does.
    EXPECT_EQ((std::set<std::string>{"getEngineVersion", "registerPlugin"}), exportedSymbols(ORLIX_LEDARRAY_PLUGIN));
    // RTLD_NOW resolves every reference at load time, so an unresolved symbol fails here with
    // dlerror's text and not at some later call. RTLD_LOCAL keeps the library's symbols from
    // serving libraries loaded afterwards.
    void* library = dlopen(ORLIX_LEDARRAY_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, library) << dlerror();
    auto version = reinterpret_cast<int (*)()>(dlsym(library, "getEngineVersion"));
    ASSERT_NE(nullptr, version);
    EXPECT_EQ(1, version());
    EXPECT_EQ(1, version());
    dlclose(library);
}

// Gives each test a freshly shut down environment. The device and simulation plug-ins are
// registered by direct call, while the tests bring in the rest by configuring the environment from
// a folder.
class LedArrayConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment is one instance for the whole process, so what an earlier test left in
        // it has to go before the plug-ins are registered again.
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    static CAnalogOutChannel* output(const std::string& name) { return CAnalogOutChannel::NameServer.lookup(name); }

    // As a member, this is constructed before SetUp and destroyed after TearDown, so the setting
    // covers the environment's whole life in a test.
    OrxTest::CScopedEnv m_noSearch{RIX_SEARCH_PORTS_VARIABLE, std::string()};
};

TEST_F(LedArrayConfiguration, FactoriesAreRegisteredInOrderOnceForAPluginListedTwice)
{
    OrxTest::CTempDir folder;
    folder.write("device_properties.xml",
                 "<Properties><Orlix><Environment/><PluginList><Plugin>orlix_ledarray</Plugin>"
                 "<Plugin>orlix_ledarray</Plugin></PluginList></Orlix><Core><PluginList/></Core></Properties>");
    // The capture has to start before the configuration, since the registration lines are logged
    // while it runs.
    OrxTest::CLogCapture environmentLog("EnvLogger");
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    std::vector<std::string> registered;
    for (const std::string& line : environmentLog.messages()) {
        // Keeps lines that begin with the registry's prefix and name an Orx class of this plug-in,
        // so factories of other plug-ins don't disturb the comparison.
        if (line.find("PluginRegistry: ") == 0 && line.find("Orx::C") != std::string::npos &&
            (line.find("Rix") != std::string::npos || line.find("LedArray") != std::string::npos))
            registered.push_back(line);
    }
    // Comparing vectors checks order and number together: a second registration from the repeated
    // plug-in entry would add lines and fail.
    EXPECT_EQ((std::vector<std::string>{"PluginRegistry: bus factory Orx::CRixBus registered.",
                                        "PluginRegistry: device factory Orx::CLedArrayAnalogOutDevice registered.",
                                        "PluginRegistry: device factory Orx::CSimLedArrayDevice registered."}),
              registered);
    EXPECT_TRUE(CEnvironment::getInstance()->getBusFactoryRegistry().exists("Orx::CRixBus"));
    EXPECT_TRUE(CEnvironment::getInstance()->getDeviceFactoryRegistry().exists("Orx::CLedArrayAnalogOutDevice"));
    EXPECT_TRUE(CEnvironment::getInstance()->getDeviceFactoryRegistry().exists("Orx::CSimLedArrayDevice"));
}

TEST_F(LedArrayConfiguration, TheSimulatedArraysOpenThroughTheEnvironment)
{
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/sim_ledarray");
    CEnvironment* environment = CEnvironment::getInstance();
    environment->connect();

    // Every channel object under its name, with its number.
    std::vector<std::pair<std::string, unsigned>> outputs;
    for (unsigned i = 0; i < 24; ++i)
        outputs.emplace_back("LedArray_Channel" + std::to_string(i), i);
    // The numbers run on from the 24 LED channels: banks 24 and 25, groups 26 and 27, global 28,
    // which makes 29 analog outputs.
    outputs.insert(outputs.end(), {{"LedArray_Bank0", 24}, {"LedArray_Bank1", 25}, {"LedArray_Group0", 26},
                                   {"LedArray_Group1", 27}, {"LedArray_Global", 28}});
    for (const auto& o : outputs) {
        EXPECT_EQ(o.second, output(o.first)->getChannelNr()) << o.first;
        EXPECT_NE(nullptr, environment->ioChannelRegistry().get(o.first)) << o.first;
    }
    for (const char* name : {"LedArray_AI0_Temperature", "LedArray_AI1", "LedArray_AI2"})
        EXPECT_TRUE(Orx::CAnalogInChannel::NameServer.isRegistered(name)) << name;
    for (const char* name : {"LedArray_DI1", "LedArray_DI2", "LedArray_DI3", "LedArray_DI_TempWarn",
                             "LedArray_DI_TempOver", "LedArray_DI_Cover", "LedArray_DI_Plate"})
        EXPECT_TRUE(Orx::CDigitalInChannel::NameServer.isRegistered(name)) << name;
    for (const char* name : {"LedArray_DO0", "LedArray_DO1", "LedArray_DO2"})
        EXPECT_TRUE(Orx::CDigitalOutChannel::NameServer.isRegistered(name)) << name;
    // Analog outputs, analog inputs, digital inputs and digital outputs add up to 42. With each
    // name checked above, an equal total means no further channel object exists.
    EXPECT_EQ(29u + 3 + 7 + 3, environment->ioChannelRegistry().getAllNames().size());

    // A bank write refreshes its members, and only them.
    output("LedArray_Bank1")->writeOutput(50.0);
    // Half of 32767 is 16383.5, but an LED channel holds the whole number 16383, so it reads back
    // as about 49.9985 % and not 50. Channels 12 and 23 are the ends of the second bank, and
    // channel 11 is the last of the first.
    EXPECT_DOUBLE_EQ(16383.0 * 100 / 32767, output("LedArray_Channel12")->getOutputValue());
    EXPECT_DOUBLE_EQ(16383.0 * 100 / 32767, output("LedArray_Channel23")->getOutputValue());
    EXPECT_EQ(0.0, output("LedArray_Channel11")->getOutputValue());
    Orx::IAnalogOutInterface* array = Orx::IAnalogOutInterface::NameServer.lookup("LedArray");
    // Read through the array's interface, the value is in device units and not in percent. Number
    // 25 is LedArray_Bank1, which keeps the half that its LED channels lose.
    EXPECT_DOUBLE_EQ(16383.5, array->readOutput(25));

    // The real array marked "Simulated" is a simulated one on "SimulatedBus".
    Orx::IAnalogOutInterface* bench = Orx::IAnalogOutInterface::NameServer.lookup("BenchLedArray");
    EXPECT_EQ("SimulatedBus", bench->device()->getBus()->getName());
    EXPECT_TRUE(bench->device()->isSimulated());
    EXPECT_EQ(14, bench->getNoOfChannels());
    EXPECT_FALSE(CAnalogOutChannel::NameServer.isRegistered("BenchLedArray_Global"));
    environment->disconnect();
}

// An array on a serial line, configured through a configuration folder, that
// creates its channel objects when it connects.
struct SArrayOnTheLine
{
    int hardwareVersion;
    // Analog outputs besides the twelve LED channels, with their numbers.
    std::vector<std::pair<std::string, unsigned>> furtherOutputs;
    // Every other channel object.
    std::vector<std::string> inputsAndOutputs;
    // What a brightness of 50 % is on the line.
    std::uint32_t halfBrightness;
};

// Lets GoogleTest print the parameter readably in its messages. It has to stay in the namespace of
// SArrayOnTheLine to be found.
std::ostream& operator<<(std::ostream& out, const SArrayOnTheLine& array)
{
    return out << "hardware version " << array.hardwareVersion;
}

// Takes SetUp and TearDown from the base fixture. A test calls writeConfiguration before it
// configures the environment from the folder.
class LedArrayConfigurationOnTheLine : public LedArrayConfiguration,
                                       public ::testing::WithParamInterface<SArrayOnTheLine>
{
protected:
    // A folder with the plug-in, a serial bus on the twin's port and the
    // array "LA" on it.
    void writeConfiguration(int hardwareVersion)
    {
        // The port's path is known only at run time, so the configuration is put together here
        // instead of being kept as a finished file.
        folder.write("device_properties.xml",
                     "<Properties><Orlix><Environment/>"
                     "<PluginList><Plugin>orlix_ledarray</Plugin></PluginList>"
                     "<BusList><Bus><Type>Orx::CRixBus</Type><BusName>Line</BusName>"
                     "<BaudRate>115200</BaudRate><DeviceName>" +
                         twin.portPath() +
                         "</DeviceName><TimeoutMs>2000</TimeoutMs></Bus></BusList>"
                         "<DeviceList><Device Name=\"LA\"><Type>Orx::CLedArrayAnalogOutDevice</Type>"
                         "<Bus>Line</Bus><HardwareVersion>" +
                         std::to_string(hardwareVersion) +
                         "</HardwareVersion><ReadConfigFromDevice>true</ReadConfigFromDevice>"
                         "</Device></DeviceList></Orlix><Core><PluginList/></Core></Properties>");
    }

    // Members outlive TearDown, which shuts the environment down: the array
    // never polls a line that is gone.
    OrxTest::CLedArrayTwin twin;
    OrxTest::CTempDir folder;
};

TEST_P(LedArrayConfigurationOnTheLine, ConnectsWithAChannelObjectForEachNumberTheArrayServes)
{
    const SArrayOnTheLine& array = GetParam();
    // Checked first because the twin's port path goes into the configuration.
    ASSERT_TRUE(twin.ok());
    writeConfiguration(array.hardwareVersion);
    Orx::CBremaEnvironmentConfigurator().configureEnvironment(folder.path());
    CEnvironment* environment = CEnvironment::getInstance();
    // Every analog output object reads its channel on connect.
    ASSERT_NO_THROW(environment->connect());

    std::vector<std::pair<std::string, unsigned>> outputs;
    for (unsigned i = 0; i < 12; ++i)
        outputs.emplace_back("_Channel" + std::to_string(i), i);
    outputs.insert(outputs.end(), array.furtherOutputs.begin(), array.furtherOutputs.end());
    std::set<std::string> expected;
    for (const auto& o : outputs) {
        expected.insert("LA" + o.first);
        // An assertion, because the next line dereferences the result.
        ASSERT_NE(nullptr, output("LA" + o.first)) << o.first;
        EXPECT_EQ(o.second, output("LA" + o.first)->getChannelNr()) << o.first;
    }
    for (const std::string& name : array.inputsAndOutputs)
        expected.insert("LA" + name);
    const std::vector<std::string> registered = environment->ioChannelRegistry().getAllNames();
    // Compared as sets, since the order of the names doesn't matter; a missing name and an
    // unexpected one both fail.
    EXPECT_EQ(expected, std::set<std::string>(registered.begin(), registered.end()));
    Orx::IAnalogOutInterface* device = Orx::IAnalogOutInterface::NameServer.lookup("LA");
    // The device counts its analog outputs alone: 12 for version 1, and 12 + 4 = 16 for version 2.
    EXPECT_EQ(outputs.size(), device->getNoOfChannels());

    // The last LED channel object reaches its LED, in percent.
    output("LA_Channel11")->writeOutput(50.0);
    // Sub-indexes start at 1, so channel 11 is found at 12. Version 1 gets the percentage itself,
    // 50; version 2 gets 16384, which is 16383.5 rounded up, where the simulated array above shows
    // 16383.
    EXPECT_EQ(array.halfBrightness, twin.value(0x6411, 12));
    // A failed assertion leaves the test before this line; the shutdown in TearDown still runs
    // then, while the twin exists.
    environment->disconnect();
}

const std::vector<std::string> DigitalOutputObjects = {"_DO0", "_DO1", "_DO2"};

// Runs the test once for each hardware version. The tests of the base fixture aren't repeated.
INSTANTIATE_TEST_SUITE_P(
    Versions, LedArrayConfigurationOnTheLine,
    ::testing::Values(
        // The array serves its LED channels only: no bank or global object.
        SArrayOnTheLine{1, {}, DigitalOutputObjects, 50},
        // The twin's layout: 12 LED channels in one bank, two groups, and
        // digital and analog inputs.
        SArrayOnTheLine{2,
                        {{"_Bank0", 12}, {"_Group0", 13}, {"_Group1", 14}, {"_Global", 15}},
                        {"_AI0_Temperature", "_AI1", "_AI2", "_DI1", "_DI2", "_DI3", "_DI_TempWarn", "_DI_TempOver",
                         "_DI_Cover", "_DI_Plate", "_DO0", "_DO1", "_DO2"},
                        16384}));

} // namespace
