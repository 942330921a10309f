/*
 * Drives the environment singleton through its life: creation, initialisation from a tree or a
 * file, added configurations, plug-ins, bus look-up and shutdown. By the time an initialisation
 * emits registerFactories(), the propertiesParsed() listeners have seen the tree, the data path is
 * set, the old objects are gone and the plug-ins are loaded; the configured objects are built
 * after that. Tests connect to these signals, or read the journal of the fakes, to observe the
 * order. The Qt application, the logger levels and loaded plug-in code belong to the process and
 * outlast an environment, so tests that need a fresh process run as death tests.
 */
#include "orlix/core/Environment.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/NamedObjectRegistry.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/IoChannelRegistry.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <boost/property_tree/exceptions.hpp>
#include <gmock/gmock.h>
#include <log4cplus/logger.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace EnvironmentTests {

namespace pt = boost::property_tree;
using namespace OrxTest;
// The configured fakes, not the interface fakes of the other core tests.
using OrxTest::CFakeBus;
using OrxTest::CFakeDevice;
using ::testing::ElementsAre;

namespace {

class EnvironmentTest : public CEnvironmentTestBase
{
protected:
    // The message handler is the environment's only where the environment made
    // the application; in this process that is the first initialize() unless
    // some other test made one before.
    void skipUnlessCreatedByEnvironment()
    {
        if (QCoreApplication::arguments() != QStringList{"orlix_core"}) {
            GTEST_SKIP() << "the application of this process was not made by the environment";
        }
    }
};

// One bus, one device and one channel. Their types are known only after the fake factories have
// registered, so a test that builds from this text calls connectFakeFactories() before it
// initialises.
const std::string OneOfEach =
    "<BusList><Bus Name=\"B1\"><Type>Test::CFakeBus</Type></Bus></BusList>"
    "<DeviceList><Device Name=\"D1\"><Type>Test::CFakeDevice</Type>"
    "</Device></DeviceList><ChannelList><Channel Name=\"C1\">"
    "<Type>Test::CFakeChannel</Type></Channel></ChannelList>";

} // namespace

// ---------------------------------------------------------------------------
// Singleton

TEST_F(EnvironmentTest, GetInstanceReturnsTheSameObjectUntilShutdown)
{
    Orx::CEnvironment* first = Orx::CEnvironment::getInstance();
    EXPECT_EQ(Orx::CEnvironment::getInstance(), first);

    connectFakeFactories();
    pt::ptree tree = orlixTree(OneOfEach, "<Environment><DataPath>/data</DataPath></Environment>");
    first->initializeFromTree(tree);
    ASSERT_EQ(first->busRegistry().count(), 1);

    // The capture starts after the configuration is built, so what it holds stems from the
    // shutdown.
    CLogCapture dtorLog("CtorDtorLogger");
    first->shutdown();
    EXPECT_EQ(dtorLog.count("DTOR CEnvironment"), 1);

    // A fresh environment: nothing of the old one is left, not even the
    // factory registration connected to the old signal.
    Orx::CEnvironment* second = Orx::CEnvironment::getInstance();
    // The new environment is judged by its contents and not by its address, since the allocator
    // may give the second object the memory of the first.
    EXPECT_EQ(second->dataPath(), ".");
    EXPECT_TRUE(second->busRegistry().isEmpty());
    EXPECT_TRUE(second->deviceRegistry().isEmpty());
    EXPECT_TRUE(second->ioChannelRegistry().isEmpty());
    EXPECT_TRUE(second->getBusFactoryRegistry().isEmpty());
    EXPECT_TRUE(second->registerFactories().empty());
}

TEST_F(EnvironmentTest, ShutdownReleasesChannelsBeforeBusesBeforeDevices)
{
    connectFakeFactories();
    pt::ptree tree = orlixTree(OneOfEach);
    environment()->initializeFromTree(tree);
    // The journal is emptied after the build, so the entries read below come from the shutdown
    // alone.
    CCallJournal::instance().clear();

    environment()->shutdown();
    EXPECT_THAT(journal("destroy"),
                ElementsAre("destroy channel C1", "destroy bus B1", "destroy device D1"));
}

TEST_F(EnvironmentTest, DestructorAskingForTheEnvironmentDuringShutdownCreatesNoNewOne)
{
    connectFakeFactories();
    pt::ptree tree = orlixTree(OneOfEach);
    Orx::CEnvironment* dying = environment();
    dying->initializeFromTree(tree);

    Orx::CEnvironment* seen = nullptr;
    bool busesGone = false;
    auto device = std::dynamic_pointer_cast<CFakeDevice>(dying->deviceRegistry().get("D1"));
    ASSERT_TRUE(device);
    // The callback runs while D1 is being destroyed. It uses the environment in that state and
    // finds the bus registry already empty, since buses go before devices.
    device->onDestroy = [&] {
        seen = Orx::CEnvironment::getInstance();
        busesGone = seen->busRegistry().isEmpty();
    };
    // The test must give up its own reference, or D1 would survive the shutdown and the callback
    // would not run during it.
    device.reset();

    dying->shutdown();
    EXPECT_EQ(seen, dying);
    EXPECT_TRUE(busesGone);
}

// A thread of a device (an event or worker thread) asks for the environment
// while another thread shuts the environment down, until the device's
// destructor ends the thread: it sees the environment being shut down, never
// a fresh one that nobody would shut down, and never a half-written instance.
TEST_F(EnvironmentTest, ADeviceThreadAskingForTheEnvironmentDuringShutdownGetsTheDyingOne)
{
    connectFakeFactories();
    pt::ptree tree = orlixTree(OneOfEach);
    Orx::CEnvironment* dying = environment();
    dying->initializeFromTree(tree);

    auto device = std::dynamic_pointer_cast<CFakeDevice>(dying->deviceRegistry().get("D1"));
    ASSERT_TRUE(device);
    std::atomic<bool> stop{false};
    std::atomic<unsigned long> asked{0};
    // A plain set is enough: the asking thread alone inserts, and the test reads it after the
    // join.
    std::set<Orx::CEnvironment*> seen;
    std::thread asker([&] {
        while (!stop) {
            seen.insert(Orx::CEnvironment::getInstance());
            ++asked;
        }
    });
    // The join happens inside the shutdown. If getInstance() waited for a lock that the shutdown
    // holds while it destroys devices, neither thread could go on.
    device->onDestroy = [&] {
        stop = true;
        asker.join();
    };
    device.reset();
    // The shutdown starts while the thread asks.
    EXPECT_TRUE(waitFor([&] { return asked > 0; }, std::chrono::seconds(30)));

    dying->shutdown();
    // A thread that is no longer joinable proves that the device's destructor ran its callback
    // within shutdown().
    EXPECT_FALSE(asker.joinable());
    EXPECT_EQ(seen, std::set<Orx::CEnvironment*>{dying});
}

// A slot of registerFactories() is destroyed while shutdown runs; one whose
// destruction asks for the environment must get the dying one, not create a
// fresh environment that nobody would shut down.
TEST_F(EnvironmentTest, SlotDestroyedDuringShutdownAsksForTheEnvironmentAndGetsTheDyingOne)
{
    // Connecting copies the slot, and each copy runs the destructor. The copies share one flag and
    // one list, and the flag stays false until just before the shutdown, so copies that die while
    // connecting record nothing.
    struct CAsker
    {
        std::shared_ptr<bool> armed;
        std::shared_ptr<std::vector<Orx::CEnvironment*>> seen;
        void operator()() const {}
        ~CAsker()
        {
            if (armed && *armed)
                seen->push_back(Orx::CEnvironment::getInstance());
        }
    };
    Orx::CEnvironment* dying = environment();
    auto armed = std::make_shared<bool>(false);
    auto seen = std::make_shared<std::vector<Orx::CEnvironment*>>();
    dying->registerFactories().connect(CAsker{armed, seen});

    *armed = true;
    dying->shutdown();
    *armed = false;
    // Without this check the loop would also pass if no slot had been destroyed during the
    // shutdown.
    ASSERT_FALSE(seen->empty());
    for (Orx::CEnvironment* environment : *seen)
        EXPECT_EQ(environment, dying);
}

// ---------------------------------------------------------------------------
// Qt application and message handler

TEST_F(EnvironmentTest, InitializeCreatesOneApplicationAndRoutesQtMessagesToLog4cplus)
{
    // Qt allows one application object per process, so later calls to initialize() have to find
    // and keep the first one, even from a new environment.
    environment()->initialize();
    QCoreApplication* application = QCoreApplication::instance();
    ASSERT_NE(application, nullptr);
    skipUnlessCreatedByEnvironment();
    environment()->initialize();
    EXPECT_EQ(QCoreApplication::instance(), application);

    // The environment after a shutdown finds the application in place.
    environment()->shutdown();
    environment()->initialize();
    EXPECT_EQ(QCoreApplication::instance(), application);

    CLogCapture log("qDebugLogger");
    // QMessageLogger is used directly because the qWarning() family would insert the position in
    // this source, while the expected texts need a fixed file, line and function.
    QMessageLogger("file.cpp", 42, "void f()").warning("careful");
    QMessageLogger("file.cpp", 43, "void f()").critical("broken");
    QMessageLogger("file.cpp", 44, "void f()").info("note");
    QMessageLogger("file.cpp", 45, "void f()").debug("detail");
    // Release builds of Qt pass no file or function.
    QMessageLogger(nullptr, 0, nullptr).warning("anonymous");

    const auto records = log.records();
    ASSERT_EQ(records.size(), 5u);
    // The handler appends the position and a line end to the text. Qt's warning and critical
    // become WARN and ERROR; info and debug keep their names.
    EXPECT_EQ(records[0].message, "careful (file.cpp:42, void f())\n");
    EXPECT_EQ(records[0].level, log4cplus::WARN_LOG_LEVEL);
    EXPECT_EQ(records[1].message, "broken (file.cpp:43, void f())\n");
    EXPECT_EQ(records[1].level, log4cplus::ERROR_LOG_LEVEL);
    EXPECT_EQ(records[2].level, log4cplus::INFO_LOG_LEVEL);
    EXPECT_EQ(records[3].level, log4cplus::DEBUG_LOG_LEVEL);
    // Null file and function names become empty strings, which leaves ":0" and nothing after the
    // comma.
    EXPECT_EQ(records[4].message, "anonymous (:0, )\n");
}

TEST_F(EnvironmentTest, QtMessagesAreCutAt511CharactersAndConvertedToLatin1)
{
    environment()->initialize();
    skipUnlessCreatedByEnvironment();
    CLogCapture log("qDebugLogger");

    const QString longText(600, QChar('x'));
    QMessageLogger("f.cpp", 1, "g").warning("%s", qPrintable(longText));
    QMessageLogger("f.cpp", 1, "g").warning("%s", "caf\xc3\xa9 \xe2\x82\xac");

    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    // The text alone exceeds the limit, so the position and the line end that would follow it are
    // cut off as well.
    EXPECT_EQ(messages[0], std::string(511, 'x'));
    // The accented e is Latin-1, the euro sign is not.
    EXPECT_EQ(messages[1], std::string("caf\xe9 ? (f.cpp:1, g)\n"));
}

// Runs in a process of its own, so that no earlier test created the application.
void initializeBesideOwnApplication()
{
    static int argc = 1;
    static char name[] = "own";
    static char* argv[] = {name, nullptr};
    // QCoreApplication keeps references to argc and argv, so both must live at least as long as
    // the application; static storage ensures that.
    QCoreApplication own(argc, argv);
    Orx::CEnvironment::getInstance()->initialize();
    CLogCapture log("qDebugLogger");
    qWarning("not for log4cplus");
    const bool ok = QCoreApplication::instance() == &own && log.messages().empty();
    Orx::CEnvironment::getInstance()->shutdown();
    // The child process reports its result through the exit code, the one thing that the parent
    // test checks.
    std::exit(ok ? 0 : 1);
}

TEST(EnvironmentProcessTest, ExistingApplicationIsKeptAndGetsNoMessageHandler)
{
    // In this style the child starts the test program anew and runs just this test, so an
    // application made by earlier tests does not exist there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(initializeBesideOwnApplication(), ::testing::ExitedWithCode(0), "");
}

void raiseFatalQtMessage()
{
    Orx::CEnvironment::getInstance()->initialize();
    // fatal() ends the process once the handler returns, so the caller never gets control back and
    // the test has to be a death test.
    QMessageLogger("f.cpp", 7, "g").fatal("%s", "cannot go on");
}

TEST(EnvironmentProcessTest, FatalQtMessageIsWrittenToStandardErrorToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against the child's standard error as a regular expression, hence the
    // escaped brackets and dot.
    EXPECT_DEATH(raiseFatalQtMessage(), "cannot go on \\(f\\.cpp:7, g\\)");
}

void createEnvironmentAndExit()
{
    Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
    const bool ok = environment->dataPath() == ".";
    environment->shutdown();
    std::exit(ok ? 0 : 1);
}

TEST(EnvironmentProcessTest, UninstalledDefaultLocaleDoesNotPreventTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the child process starts, as a user's LANG would be.
    CScopedEnv lcAll("LC_ALL", std::string("xx_NOWHERE.UTF-8"));
    // LC_ALL takes precedence over LANG, so both are set to keep a valid value in either from
    // hiding the case. The child inherits them when it is started.
    CScopedEnv lang("LANG", std::string("xx_NOWHERE.UTF-8"));
    EXPECT_EXIT(createEnvironmentAndExit(), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Initialisation

TEST_F(EnvironmentTest, PropertiesParsedGetsTheFileNameOrNothingAndMayChangeTheTree)
{
    connectFakeFactories();
    std::vector<std::string> fileNames;
    // The listener stays connected for both initialisations below. It erases every "Device" child,
    // and get_child() throws if there is no "DeviceList", so both inputs must contain one.
    environment()->propertiesParsed().connect([&](const std::string& fileName, pt::ptree& tree) {
        fileNames.push_back(fileName);
        tree.get_child("DeviceList").erase("Device");
    });

    pt::ptree tree = orlixTree(OneOfEach);
    environment()->initializeFromTree(tree);
    // The device is missing and the bus is there: objects are built from the tree as the listener
    // left it.
    EXPECT_TRUE(environment()->deviceRegistry().isEmpty());
    EXPECT_TRUE(environment()->busRegistry().exists("B1"));
    // The caller's tree is not changed.
    EXPECT_EQ(tree.get_child("DeviceList").count("Device"), 1u);

    CTempDir dir;
    const std::string file = dir.write("device_properties.xml", devicePropertiesXml(OneOfEach));
    environment()->initializeFromFile(file, "Properties.Orlix");
    EXPECT_TRUE(environment()->deviceRegistry().isEmpty());
    // An initialisation from a tree reports an empty name, one from a file the path as it was
    // passed in.
    EXPECT_THAT(fileNames, ElementsAre("", file));
}

TEST_F(EnvironmentTest, TracesWhereItInitializesFrom)
{
    CTempDir dir;
    const std::string file = dir.write("device_properties.xml", devicePropertiesXml(""));
    CLogCapture log("EnvLogger");
    pt::ptree tree = orlixTree("");
    environment()->initializeFromTree(tree);
    environment()->initializeFromFile(file, "Properties.Orlix");
    EXPECT_EQ(log.count("Initializing from parsed tree"), 1);
    // The two blanks before "root:" are part of the message.
    EXPECT_EQ(log.count("Initializing from file: " + file + "  root: Properties.Orlix"), 1);
}

TEST_F(EnvironmentTest, FailureBeforeTheSettingsAreTakenKeepsThePreviousConfiguration)
{
    connectFakeFactories();
    pt::ptree tree = orlixTree(OneOfEach, "<Environment><DataPath>/first</DataPath></Environment>");
    environment()->initializeFromTree(tree);

    int registrations = 0;
    int parsed = 0;
    // Connected after the first, successful initialisation, so the counters show how far the
    // failing ones below get.
    environment()->registerFactories().connect([&] { ++registrations; });
    environment()->propertiesParsed().connect([&](const std::string&, pt::ptree&) { ++parsed; });

    // The reader fails before anything is announced.
    CTempDir dir;
    EXPECT_THAT(messageOf<pt::xml_parser_error>([&] {
                    environment()->initializeFromFile(dir.file("missing.xml"), "Properties.Orlix");
                }),
                ::testing::HasSubstr("cannot open file"));
    const std::string other = dir.write("other.xml", "<Properties><Other/></Properties>");
    EXPECT_EQ(messageOf<pt::ptree_bad_path>(
                  [&] { environment()->initializeFromFile(other, "Properties.Orlix"); }),
              "No such node (Properties.Orlix)");
    // A missing file and a missing root node both fail before propertiesParsed() is emitted.
    EXPECT_EQ(parsed, 0);

    // Without "Environment" the listeners have seen the tree, nothing more happens.
    pt::ptree withoutEnvironment = orlixTree(OneOfEach, "");
    EXPECT_EQ(messageOf<pt::ptree_bad_path>(
                  [&] { environment()->initializeFromTree(withoutEnvironment); }),
              "No such node (Environment)");
    EXPECT_EQ(parsed, 1);

    // The failure comes before registerFactories() and before anything is cleared, so the path,
    // the bus and the device of the first configuration remain in use.
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(environment()->dataPath(), "/first");
    EXPECT_TRUE(environment()->busRegistry().exists("B1"));
    EXPECT_TRUE(environment()->deviceRegistry().exists("D1"));
}

TEST_F(EnvironmentTest, DataPathDefaultsToDotAndSubstitutesVariables)
{
    struct Case
    {
        std::string environmentElement;
        std::string dataPath;
    };
    // Drivers read the data path while their factories register and build.
    std::string dataPathAtRegistration;
    environment()->registerFactories().connect(
        [&] { dataPathAtRegistration = environment()->dataPath(); });
    CScopedEnv base("CORE_ENV_TEST_BASE", std::string("/srv/orlix"));
    // A missing element gives the default ".", but an empty one gives an empty path.
    // "${CORE_ENV_TEST_BASE}/data" becomes "/srv/orlix/data"; a reference to an unset variable
    // stays as written.
    const Case cases[] = {
        {"<Environment/>", "."},
        {"<Environment><DataPath></DataPath></Environment>", ""},
        {"<Environment><DataPath>${CORE_ENV_TEST_BASE}/data</DataPath></Environment>",
         "/srv/orlix/data"},
        {"<Environment><DataPath>${CORE_ENV_TEST_UNSET}/data</DataPath></Environment>",
         "${CORE_ENV_TEST_UNSET}/data"},
    };
    for (const Case& c : cases) {
        pt::ptree tree = orlixTree("", c.environmentElement);
        environment()->initializeFromTree(tree);
        EXPECT_EQ(environment()->dataPath(), c.dataPath) << c.environmentElement;
        // The slot has seen the same path, so the setting is in force before the factories
        // register.
        EXPECT_EQ(dataPathAtRegistration, c.dataPath) << c.environmentElement;
    }
    // The reference is modifiable.
    environment()->dataPath() = "/elsewhere";
    EXPECT_EQ(environment()->dataPath(), "/elsewhere");
}

TEST_F(EnvironmentTest, LogConfigurationIsReadOnlyWhenNamed)
{
    CTempDir dir;
    dir.write("log.properties", "log4cplus.rootLogger=OFF\n"
                                "log4cplus.logger.CoreEnvTestProbe=ERROR\n");
    // log4cplus keeps one logger per name, so this handle shows any level that a configuration
    // file sets for that name.
    log4cplus::Logger probe = log4cplus::Logger::getInstance("CoreEnvTestProbe");
    probe.setLogLevel(log4cplus::INFO_LOG_LEVEL);

    // Neither a missing nor an empty file name may touch the loggers, so the INFO level set above
    // has to survive both.
    for (const char* element : {"<Environment/>", "<Environment><LogCfgFilename/></Environment>"}) {
        pt::ptree tree = orlixTree("", element);
        environment()->initializeFromTree(tree);
        EXPECT_EQ(probe.getLogLevel(), log4cplus::INFO_LOG_LEVEL) << element;
    }

    CScopedEnv folder("CORE_ENV_TEST_LOGDIR", dir.path());
    // The variable in the file name is substituted as it is in the data path. Reading the file
    // changes the probe from INFO to ERROR.
    pt::ptree tree = orlixTree(
        "", "<Environment><LogCfgFilename>${CORE_ENV_TEST_LOGDIR}/log.properties</LogCfgFilename>"
            "</Environment>");
    environment()->initializeFromTree(tree);
    EXPECT_EQ(probe.getLogLevel(), log4cplus::ERROR_LOG_LEVEL);
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
}

TEST_F(EnvironmentTest, ReinitialisationClearsEverythingButTheCANControllerFactories)
{
    connectFakeFactories();
    std::vector<bool> clearedBeforeRegistration;
    // Called once per initialisation, before anything is built, so it sees the registries right
    // after they were cleared.
    environment()->registerFactories().connect([&] {
        clearedBeforeRegistration.push_back(
            environment()->busRegistry().isEmpty() && environment()->deviceRegistry().isEmpty() &&
            environment()->ioChannelRegistry().isEmpty() &&
            environment()->namedObjectRegistry().isEmpty() &&
            !environment()->getBusFactoryRegistry().exists("Test::Stale"));
    });
    environment()->getCANControllerFactoryRegistry().put(
        std::make_shared<CFakeCANControllerFactory>());
    // This factory is put in by hand and not through registerFactories(), so once cleared it does
    // not come back.
    environment()->getBusFactoryRegistry().put(std::make_shared<CFakeBusFactory>("Test::Stale"));
    environment()->namedObjectRegistry().put(
        std::make_shared<CFakeBus>(parseXml("<Bus><Name>N1</Name></Bus>").get_child("Bus")));

    pt::ptree tree = orlixTree(OneOfEach);
    environment()->initializeFromTree(tree);
    // The first call removes the entries made by hand; the second has to remove the objects that
    // the first one built.
    environment()->initializeFromTree(tree);

    EXPECT_THAT(clearedBeforeRegistration, ElementsAre(true, true));
    EXPECT_TRUE(environment()->getCANControllerFactoryRegistry().exists(FakeCANControllerType));
    EXPECT_EQ(environment()->busRegistry().count(), 1);
    // The objects of the first configuration went before the second was built.
    const std::vector<std::string> entries = journal();
    // The inner search finds the first creation of B1 and the outer one starts just behind it, so
    // the result is the creation by the second initialisation.
    const auto secondCreate =
        std::find(std::find(entries.begin(), entries.end(), "create bus B1") + 1, entries.end(),
                  "create bus B1");
    ASSERT_NE(secondCreate, entries.end());
    for (const char* destroyed : {"destroy channel C1", "destroy bus B1", "destroy device D1"}) {
        // A missing entry yields end(), which lies behind the second creation, so an object that
        // was not destroyed fails here too.
        EXPECT_LT(std::find(entries.begin(), entries.end(), destroyed), secondCreate) << destroyed;
    }
}

TEST_F(EnvironmentTest, AddedConfigurationAddsWithoutClearingOrReadingSettings)
{
    connectFakeFactories();
    pt::ptree tree = orlixTree(
        "<DeviceList><Device Name=\"D1\"><Type>Test::CFakeDevice</Type></Device></DeviceList>",
        "<Environment><DataPath>/first</DataPath></Environment>");
    environment()->initializeFromTree(tree);

    int registrations = 0;
    int parsed = 0;
    // The slots are connected after the first initialisation, so the zeros below apply to the two
    // added configurations.
    environment()->registerFactories().connect([&] { ++registrations; });
    environment()->propertiesParsed().connect([&](const std::string&, pt::ptree&) { ++parsed; });

    pt::ptree added = orlixTree(
        "<DeviceList><Device Name=\"D2\"><Type>Test::CFakeDevice</Type></Device></DeviceList>",
        "<Environment><DataPath>/second</DataPath></Environment>");
    // The added tree has a data path of its own, which must be ignored: "/first" is still expected
    // below.
    environment()->addConfiguration(added);

    CTempDir dir;
    const std::string file = dir.write(
        "plugin.xml",
        pluginXml("<DeviceList><Device Name=\"D3\"><Type>Test::CFakeDevice</Type></Device>"
                  "</DeviceList>"));
    // The second argument is the path of the node that takes the place of the root, here "Orlix"
    // inside "Plugin".
    environment()->addConfiguration(file, "Plugin.Orlix");

    // D1 is still there, so adding did not clear what the first configuration built.
    EXPECT_THAT(environment()->deviceRegistry().getAllNames(), ElementsAre("D1", "D2", "D3"));
    EXPECT_EQ(environment()->dataPath(), "/first");
    EXPECT_EQ(registrations, 0);
    EXPECT_EQ(parsed, 0);
}

// ---------------------------------------------------------------------------
// Plug-ins

namespace {

const std::string TestPluginPath =
    std::string(ORLIX_CORE_TEST_PLUGIN_DIR) + "/orlix_core_testplugin.so";
const std::string TestPluginBusType = "OrxTest::CPluginBus";
const std::string WithTestPlugin =
    "<PluginList><Plugin>orlix_core_testplugin</Plugin></PluginList>";
const std::string TestPluginFolder =
    "<Environment><PluginDirectory>" ORLIX_CORE_TEST_PLUGIN_DIR "</PluginDirectory></Environment>";

// RTLD_NOLOAD makes dlopen() return a handle only if the library is already mapped, so the
// question does not load it. A handle obtained this way counts as one more reference, which
// dlclose() gives back; without that, asking would itself keep the library mapped.
bool isLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

} // namespace

TEST_F(EnvironmentTest, EachInitialisationReloadsThePluginsBeforeFactoriesRegister)
{
    CScopedEnv localPrefix("local_prefix", std::nullopt);
    std::vector<bool> pluginFactoryAtRegistration;
    // Records at each registration whether the plug-in's bus factory is already there. The
    // expected true, true, false shows that plug-ins load before the signal, and that the third
    // configuration, which names none, starts without the factory.
    environment()->registerFactories().connect([&] {
        pluginFactoryAtRegistration.push_back(
            environment()->getBusFactoryRegistry().exists(TestPluginBusType));
    });

    pt::ptree withPlugin = orlixTree(WithTestPlugin, TestPluginFolder);
    environment()->initializeFromTree(withPlugin);
    environment()->initializeFromTree(withPlugin);
    EXPECT_TRUE(isLoaded(TestPluginPath));

    // A configuration without it drops the plug-in's factories; its code
    // stays mapped, as what it connected or queued may still run.
    pt::ptree withoutPlugin = orlixTree("");
    environment()->initializeFromTree(withoutPlugin);
    EXPECT_THAT(pluginFactoryAtRegistration, ElementsAre(true, true, false));
    EXPECT_FALSE(environment()->getBusFactoryRegistry().exists(TestPluginBusType));
    EXPECT_TRUE(isLoaded(TestPluginPath));

    // An added configuration loads its plug-ins as well; they register through
    // the plug-in manager, not through the signal.
    environment()->addConfiguration(withPlugin);
    EXPECT_TRUE(environment()->getBusFactoryRegistry().exists(TestPluginBusType));
    // Still three entries, as adding a configuration does not emit registerFactories().
    EXPECT_EQ(pluginFactoryAtRegistration.size(), 3u);

    environment()->shutdown();
    EXPECT_TRUE(isLoaded(TestPluginPath));
}

// A plug-in connects to registerFactories() and queues an event of a kind of
// its own from there. Reconfiguring runs the old slot after the plug-ins were
// reloaded, and the queued events are read afterwards: the plug-in's code
// must still be there for both, and across a shutdown too.
TEST_F(EnvironmentTest, PluginCodeOutlivesItsSlotsAndQueuedEvents)
{
    CScopedEnv localPrefix("local_prefix", std::nullopt);
    pt::ptree withPlugin = orlixTree(
        "<PluginList><Plugin>orlix_core_testplugin_events</Plugin></PluginList>", TestPluginFolder);
    // Reads until the queue is empty. toString() runs code of the plug-in for its own kind of
    // event, so the library has to be mapped at this point.
    auto drain = [] {
        std::vector<std::string> texts;
        std::shared_ptr<Orx::CEvent> event;
        while (environment()->readEventQueue(event))
            texts.push_back(event->toString());
        return texts;
    };

    environment()->initializeFromTree(withPlugin);
    environment()->initializeFromTree(withPlugin);   // the first slot runs again
    // The first initialisation connects one slot and queues one event. The second connects another
    // while the old one remains, so two more follow, 1 + 2 = 3. Reconfiguring does not empty the
    // queue.
    EXPECT_EQ(drain(), std::vector<std::string>(3, "plug-in event"));

    environment()->initializeFromTree(withPlugin);
    // Drops the slots connected so far together with the unread events. The next environment
    // starts with one new slot, hence the single event below.
    environment()->shutdown();
    environment()->initializeFromTree(withPlugin);
    EXPECT_EQ(drain(), std::vector<std::string>(1, "plug-in event"));
}

// ---------------------------------------------------------------------------
// Bus look-up for other libraries

TEST_F(EnvironmentTest, TypedBusLookupCastsOrThrows)
{
    // The bus is put into the registry directly, so this test needs neither a factory nor an
    // initialisation.
    auto bus = std::make_shared<CFakeBus>(parseXml("<Bus><Name>B1</Name></Bus>").get_child("Bus"));
    environment()->busRegistry().put(bus);

    EXPECT_EQ(environment()->getBus<CFakeBus>("B1"), bus.get());
    EXPECT_EQ(environment()->getBus<Orx::IBus>("B1"), bus.get());

    CLogCapture exceptionLog("ExceptionLogger");
    try {
        // B1 exists but has another type. The look-up reports this by an exception that names the
        // bus and does not return a null pointer.
        environment()->getBus<COtherFakeBus>("B1");
        FAIL() << "no exception";
    } catch (const Orx::CBadCastException& e) {
        EXPECT_STREQ(e.what(), "Dynamic cast of B1 returned invalid object pointer");
    }
    EXPECT_EQ(exceptionLog.count("Exception CBadCastException thrown: Dynamic cast of B1 "
                                 "returned invalid object pointer"),
              1);

    try {
        // A name that is not registered fails in the registry before any cast, with the registry's
        // own exception.
        environment()->getBus<CFakeBus>("B2");
        FAIL() << "no exception";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ(e.what(), "Bus B2 does not exist in bus registry");
    }
}

TEST_F(EnvironmentTest, AccessorsReachTheRegistriesAndSignals)
{
    auto object =
        std::make_shared<CFakeBus>(parseXml("<Bus><Name>N1</Name></Bus>").get_child("Bus"));
    environment()->namedObjectRegistry().put(object);
    EXPECT_EQ(environment()->namedObjectRegistry().get("N1"), object);

    // Both signals raise the same counter, so one connect() and one disconnect() bring it to 2,
    // even with no buses or devices configured.
    int emitted = 0;
    environment()->connected().connect([&] { ++emitted; });
    environment()->aboutToDisconnect().connect([&] { ++emitted; });
    environment()->connect();
    environment()->disconnect();
    EXPECT_EQ(emitted, 2);
}

} // namespace EnvironmentTests
