/*
 * Checks how the plug-in registry finds, loads, refuses and forgets shared libraries, using real
 * test plug-ins copied into temporary folders. A test builds a small XML configuration, passes it
 * to loadPlugins and then looks at three things: the factory registries of the environment, the
 * log records, and whether the library is mapped in the process. The environment is shared by the
 * tests, so the fixture empties its factory registries after each one. Factories are normally
 * dropped before their plug-ins are unloaded; one test deliberately reverses that order. The last
 * tests cover direct registration, copying and moving.
 */
#include "orlix/core/PluginRegistry.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "tests/orlix/core/InterfaceFakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "zub/ApplicationPath.h"
#include "zub/Diag.h"

#include <boost/filesystem.hpp>
#include "orlix/common/PropertyTree.h"
#include "orlix/common/PropertyTreeXml.h"
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <sstream>

using OrxTest::CLogCapture;
using OrxTest::CScopedEnv;
using OrxTest::CTempDir;

namespace fs = boost::filesystem;

namespace {

// Names as they stand in a Plugin entry, without the ".so" that the registry appends when it
// searches.
const std::string GOOD = "orlix_core_testplugin";
const std::string NO_VERSION = "orlix_core_testplugin_noversion";
const std::string EMPTY_TYPE = "orlix_core_testplugin_emptytype";
// The type names under which the factories of the GOOD plug-in appear in the registries.
const std::string BUS_TYPE = "OrxTest::CPluginBus";
const std::string DEVICE_TYPE = "OrxTest::CPluginDevice";

std::string builtPlugin(const std::string& name)
{
    // The folder comes from a macro that the build has to define as a string.
    return std::string(ORLIX_CORE_TEST_PLUGIN_DIR) + "/" + name + ".so";
}

// Whether the library at path is currently loaded in the process.
bool isLoaded(const std::string& path)
{
    // RTLD_NOLOAD only asks: it yields a handle if the library is already in the process and does
    // not load it otherwise.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    // A successful query adds a reference to the library. Without giving it back, the check itself
    // would keep the library loaded and spoil later checks.
    dlclose(handle);
    return true;
}

boost::property_tree::ptree configFromXml(const std::string& xml)
{
    std::istringstream in(xml);
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(in, tree);
    // loadPlugins expects the content of the Orlix element, not the document around it. get_child
    // throws if the element is missing.
    return tree.get_child("Orlix");
}

// The texts go into the XML unescaped, so folder and plug-in names must not contain markup
// characters such as an ampersand.
boost::property_tree::ptree config(const std::string& pluginDirectory, const std::vector<std::string>& plugins)
{
    std::string xml = "<Orlix><Environment>";
    // An empty argument leaves the element out altogether, which stands for a configuration
    // without a plug-in folder.
    if (!pluginDirectory.empty())
        xml += "<PluginDirectory>" + pluginDirectory + "</PluginDirectory>";
    xml += "</Environment><PluginList>";
    // Order and duplicates are kept; some tests rely on one or the other.
    for (const auto& plugin : plugins)
        xml += "<Plugin>" + plugin + "</Plugin>";
    xml += "</PluginList></Orlix>";
    return configFromXml(xml);
}

class PluginRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One shared instance, so whatever a test leaves in its registries would be seen by the
        // next test.
        m_environment = Orx::CEnvironment::getInstance();
        m_registry = std::make_unique<Orx::CPluginRegistry>(m_environment);
    }

    void TearDown() override
    {
        // Factories live in the plug-in code: drop them before the libraries.
        m_environment->getBusFactoryRegistry().clear();
        m_environment->getDeviceFactoryRegistry().clear();
        // The registry goes before the environment it was given. A test may already have reset
        // this pointer; a second reset does nothing.
        m_registry.reset();
        m_environment->shutdown();
    }

    // Copies a built plug-in into folder (created if needed) under fileName.
    static std::string install(const std::string& folder, const std::string& plugin,
                               const std::string& fileName = std::string())
    {
        fs::create_directories(folder);
        // With fileName the same plug-in can be installed a second time under another name, which
        // makes it a separate library file.
        const std::string target = folder + "/" + (fileName.empty() ? plugin + ".so" : fileName);
        fs::copy_file(builtPlugin(plugin), target, fs::copy_option::overwrite_if_exists);
        return target;
    }

    // Brings a test back to the state before loading, so that it can load again. The factories are
    // dropped first, as in TearDown.
    void unloadAll()
    {
        m_environment->getBusFactoryRegistry().clear();
        m_environment->getDeviceFactoryRegistry().clear();
        m_registry->unloadPlugins();
    }

    // Not owned; it comes from getInstance.
    Orx::CEnvironment* m_environment = nullptr;
    std::unique_ptr<Orx::CPluginRegistry> m_registry;
    CTempDir m_dir;
    // Keeps a local_prefix set in the surrounding shell from influencing the search. Without a
    // value the folder searched is /lib/plugins/orlix, as the list of folders in the warning test
    // shows.
    CScopedEnv m_localPrefix{"local_prefix", std::nullopt};
};

} // namespace

TEST_F(PluginRegistryTest, PluginDirectoryPathIsBesideTheProgram)
{
    EXPECT_EQ(Zub::getApplicationDirPath() + "/plugins/orlix", Orx::CPluginRegistry::pluginDirectoryPath());
    // Asking again must give the same path.
    EXPECT_EQ(Orx::CPluginRegistry::pluginDirectoryPath(), Orx::CPluginRegistry::pluginDirectoryPath());
}

TEST_F(PluginRegistryTest, LoadsAPluginAndItsFactories)
{
    const std::string path = install(m_dir.file("plugins"), GOOD);
    CLogCapture log("EnvLogger");

    m_registry->loadPlugins(config(m_dir.file("plugins"), {GOOD}));

    EXPECT_TRUE(isLoaded(path));
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().exists(BUS_TYPE));
    EXPECT_TRUE(m_environment->getDeviceFactoryRegistry().exists(DEVICE_TYPE));
    // The full path in the record shows which file was picked, not just that some library was
    // loaded.
    EXPECT_EQ(1, log.count("Shared library found: " + path));
    EXPECT_EQ(1, log.count("PluginRegistry: bus factory " + BUS_TYPE + " registered."));
    EXPECT_EQ(1, log.count("PluginRegistry: device factory " + DEVICE_TYPE + " registered."));
    // Written by the factory registry itself, in addition to the record of the plug-in registry
    // above.
    EXPECT_EQ(1, log.count("Factory " + BUS_TYPE + " registered in registry"));

    // Forgotten plug-ins stay mapped: what they connected may still run.
    unloadAll();
    EXPECT_TRUE(isLoaded(path));
}

TEST_F(PluginRegistryTest, SameLibraryTwiceRegistersOnce)
{
    install(m_dir.file("plugins"), GOOD);
    CLogCapture log("EnvLogger");

    const auto tree = config(m_dir.file("plugins"), {GOOD, GOOD});
    m_registry->loadPlugins(tree);
    // The second entry finds the library already loaded and does not register its factories again.
    EXPECT_EQ(1, log.count("PluginRegistry: bus factory " + BUS_TYPE + " registered."));

    // Entries of a library that is already loaded leave only trace records.
    log.clear();
    // The whole list is now already loaded, so this call must stay quiet except at trace level.
    m_registry->loadPlugins(tree);
    EXPECT_EQ(0, log.countContaining("registered"));
    for (const auto& record : log.records())
        EXPECT_EQ(log4cplus::TRACE_LOG_LEVEL, record.level) << record.message;
}

TEST_F(PluginRegistryTest, SearchOrder)
{
    // The configured folder comes first, then the program's folder, then
    // $local_prefix/lib/plugins/orlix, then the added paths in text order.
    const std::string configured = m_dir.file("configured");
    const std::string prefix = m_dir.file("prefix");
    const std::string added1 = m_dir.file("added1");
    const std::string added2 = m_dir.file("added2");
    CScopedEnv localPrefix("local_prefix", prefix);
    // added2 goes in before added1, so the first stage below can tell text order from order of
    // insertion.
    EXPECT_TRUE(m_registry->addPluginSearchPath(added2));
    EXPECT_TRUE(m_registry->addPluginSearchPath(added1));
    // False means that the path was already known.
    EXPECT_FALSE(m_registry->addPluginSearchPath(added2));

    // The stages install copies from the weakest folder to the strongest and leave the earlier
    // ones in place, so each new copy has to win over those already there.
    install(added2, GOOD);
    const std::string inAdded1 = install(added1, GOOD);
    {
        // A fresh capture for each stage keeps the count at one even for a path that is found
        // again later.
        CLogCapture log("EnvLogger");
        m_registry->loadPlugins(config("", {GOOD}));
        EXPECT_EQ(1, log.count("Shared library found: " + inAdded1));
    }
    // Forgets the loaded plug-in, so the next stage has to search again.
    unloadAll();

    const std::string inPrefix = install(prefix + "/lib/plugins/orlix", GOOD);
    {
        CLogCapture log("EnvLogger");
        m_registry->loadPlugins(config("", {GOOD}));
        EXPECT_EQ(1, log.count("Shared library found: " + inPrefix));
    }
    unloadAll();

    const std::string inConfigured = install(configured, GOOD);
    {
        CLogCapture log("EnvLogger");
        m_registry->loadPlugins(config(configured, {GOOD}));
        EXPECT_EQ(1, log.count("Shared library found: " + inConfigured));
    }
    unloadAll();

    // A configured folder that does not exist is skipped; the others still count.
    {
        CLogCapture log("EnvLogger");
        m_registry->loadPlugins(config(m_dir.file("missing"), {GOOD}));
        // The missing folder and the program's folder offer nothing, so the copy below the prefix
        // is found before those in the added paths.
        EXPECT_EQ(1, log.count("Shared library found: " + inPrefix));
    }
}

TEST_F(PluginRegistryTest, ConfiguredFolderMayUseEnvironmentVariables)
{
    CScopedEnv variable("ORXTEST_PLUGIN_FOLDER", m_dir.path());
    const std::string path = install(m_dir.file("plugins"), GOOD);
    // The variable reference is passed on as plain text; the registry has to expand it. Here it
    // becomes the plugins folder below the temporary directory.
    m_registry->loadPlugins(config("${ORXTEST_PLUGIN_FOLDER}/plugins", {GOOD}));
    EXPECT_TRUE(isLoaded(path));
}

TEST_F(PluginRegistryTest, FolderWithTheLibraryNameHidesLaterFolders)
{
    const std::string first = m_dir.file("first");
    // Creates a directory, not a file, with the name of the library.
    fs::create_directories(first + "/" + GOOD + ".so");
    m_registry->addPluginSearchPath(m_dir.file("second"));
    const std::string real = install(m_dir.file("second"), GOOD);
    CLogCapture log("EnvLogger");

    m_registry->loadPlugins(config(first, {GOOD}));

    EXPECT_EQ(1, log.count("No regular file: " + first + "/" + GOOD + ".so"));
    // The search stops at the first entry with the right name and tests only afterwards whether it
    // is a regular file, so the real library in the second folder is not tried.
    EXPECT_FALSE(isLoaded(real));
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().isEmpty());
}

TEST_F(PluginRegistryTest, MissingPluginLeavesOnlyATraceRecordOnEnvLogger)
{
    CLogCapture log("EnvLogger");
    m_registry->loadPlugins(config(m_dir.path(), {"orlix_core_testplugin_absent"}));
    // The path at the end is empty because no folder had an entry of that name. Comparing the
    // complete list also rules out any other record.
    EXPECT_EQ((std::vector<std::string>{"No regular file: "}), log.messages());
    EXPECT_EQ(log4cplus::TRACE_LOG_LEVEL, log.records().at(0).level);
}

TEST_F(PluginRegistryTest, LibraryWithoutEngineVersionIsRefusedAndUnloaded)
{
    const std::string path = install(m_dir.file("plugins"), NO_VERSION);
    install(m_dir.file("plugins"), GOOD);
    CLogCapture log("EnvLogger");

    // The bad library comes first, so that loading GOOD afterwards shows that a failure does not
    // end the loop.
    m_registry->loadPlugins(config(m_dir.file("plugins"), {NO_VERSION, GOOD}));

    int errors = 0;
    for (const auto& record : log.records()) {
        // Selecting by level instead of by text also catches an unexpected second error.
        if (record.level >= log4cplus::ERROR_LOG_LEVEL) {
            ++errors;
            EXPECT_EQ("Loading plugin " + NO_VERSION + ".so caused the following error: The file " + path
                          + " is not a valid plugin",
                      record.message);
        }
    }
    EXPECT_EQ(1, errors);
    // A refused library is really unloaded, whereas an accepted one stays mapped even after
    // unloadPlugins.
    EXPECT_FALSE(isLoaded(path));
    // The next plug-in still loads.
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().exists(BUS_TYPE));
}

TEST_F(PluginRegistryTest, LibraryWithoutEngineVersionIsNeverAskedToRegister)
{
    // Its "registerPlugin" would register factories; the entry points are
    // checked before it is called.
    const std::string path = install(m_dir.file("plugins"), NO_VERSION);
    // The only entry in the list, so any factory found below would have come from this library.
    m_registry->loadPlugins(config(m_dir.file("plugins"), {NO_VERSION}));
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().isEmpty());
    EXPECT_TRUE(m_environment->getDeviceFactoryRegistry().isEmpty());
    EXPECT_FALSE(isLoaded(path));
}

TEST_F(PluginRegistryTest, FileThatIsNoLibraryIsReported)
{
    // The file is found and is a regular file, so the failure comes from loading it and not from
    // the search.
    const std::string path = m_dir.write("plugins/broken.so", "not a library");
    CLogCapture log("EnvLogger");
    m_registry->loadPlugins(config(m_dir.file("plugins"), {"broken"}));
    EXPECT_EQ(1, log.count("Loading plugin broken.so caused the following error: Could not load shared library "
                           + path));
}

TEST_F(PluginRegistryTest, FactoryWithEmptyTypeNameIsReportedAndLibraryStays)
{
    const std::string path = install(m_dir.file("plugins"), EMPTY_TYPE);
    CLogCapture log("EnvLogger");

    m_registry->loadPlugins(config(m_dir.file("plugins"), {EMPTY_TYPE}));

    EXPECT_EQ(1, log.count("Loading plugin " + EMPTY_TYPE
                           + ".so caused the following error: Registration of device with empty name not possible"));
    // The success record is written only once a registration has worked, so a rejected factory
    // must not leave one.
    EXPECT_EQ(0, log.countContaining("PluginRegistry: bus factory"));
    // Differs from the library without engine version: this one got as far as registering, and it
    // stays mapped.
    EXPECT_TRUE(isLoaded(path));
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().isEmpty());
}

TEST_F(PluginRegistryTest, EachPluginThatDoesNotLoadLeavesOneWarningThatSaysWhy)
{
    // On the diagnostics logger, whose warnings the default logging shows.
    const std::string first = m_dir.file("first");
    const std::string plugins = m_dir.file("plugins");
    // A directory named like a library, to provoke the "not a regular file" case.
    fs::create_directories(first + "/hidden.so");
    const std::string broken = m_dir.write("plugins/broken.so", "not a library");
    const std::string noVersion = install(plugins, NO_VERSION);
    install(plugins, EMPTY_TYPE);
    install(plugins, GOOD);
    // first is the configured folder, so plug-ins that exist only in plugins are found through
    // this added path, the last one searched.
    m_registry->addPluginSearchPath(plugins);

    // Pairs a Plugin entry with the reason expected after "could not be loaded: " in its warning.
    struct SCase
    {
        std::string plugin;
        std::string reason;
    };
    // Each entry fails for a different cause. The first reason lists the folders in the order they
    // are searched: configured, program, local_prefix, added.
    const std::vector<SCase> cases = {
        {"orlix_vicii", "orlix_vicii.so is in none of the plugin folders " + first + ", "
                            + Orx::CPluginRegistry::pluginDirectoryPath() + ", /lib/plugins/orlix, "
                            + plugins},
        {"hidden", first + "/hidden.so is not a regular file"},
        {"broken", "Could not load shared library " + broken},
        {NO_VERSION, "The file " + noVersion + " is not a valid plugin"},
        {EMPTY_TYPE, "Registration of device with empty name not possible"},
        {"../" + GOOD, "The plugin name ../" + GOOD + " is not a plain file name"},
    };
    // GOOD loads and must leave no warning, so seven entries give six warnings.
    std::vector<std::string> names = {GOOD};
    for (const SCase& c : cases)
        names.push_back(c.plugin);
    // Before any set-up of logging the diagnostics logger is the root logger.
    const std::string diagLogger = Zub::Diag::diagLogger().getName();
    CLogCapture log(diagLogger == log4cplus::Logger::getRoot().getName() ? "" : diagLogger);

    m_registry->loadPlugins(config(first, names));

    std::vector<std::string> warnings;
    for (const auto& record : log.records()) {
        // A capture on the root logger can also receive records of other loggers, so the records
        // are filtered by logger name as well as by level.
        if (record.logger == diagLogger && record.level >= log4cplus::WARN_LOG_LEVEL)
            warnings.push_back(record.message);
    }
    std::vector<std::string> expected;
    for (const SCase& c : cases)
        expected.push_back("Plugin " + c.plugin + " could not be loaded: " + c.reason);
    // Comparing the whole lists checks the order too: one warning for each failing entry, in the
    // order of the configuration.
    EXPECT_EQ(expected, warnings);
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().exists(BUS_TYPE));
}

TEST_F(PluginRegistryTest, SecondFactoryOfATypeIsDropped)
{
    install(m_dir.file("plugins"), GOOD);
    // Being a different file, the copy is loaded as a library of its own, and its registration
    // runs although the same code is already present.
    install(m_dir.file("plugins"), GOOD, "orlix_core_testplugin_copy.so");
    CLogCapture log("EnvLogger");
    CLogCapture ctorDtor("CtorDtorLogger");

    m_registry->loadPlugins(config(m_dir.file("plugins"), {GOOD, "orlix_core_testplugin_copy"}));

    EXPECT_EQ(1, m_environment->getBusFactoryRegistry().count());
    // The record appears for both factories, so it does not prove that a factory was kept; the
    // count of the registry does.
    EXPECT_EQ(2, log.count("PluginRegistry: bus factory " + BUS_TYPE + " registered."));
    EXPECT_EQ(2, ctorDtor.count("CTOR IBusFactory"));
    // Two factories were built and one is already destroyed: the one that was not kept does not
    // linger until the plug-ins are unloaded.
    EXPECT_EQ(1, ctorDtor.count("DTOR IBusFactory"));
}

TEST_F(PluginRegistryTest, NamesWithPathsAreRefused)
{
    // Each of these would reach a real library if it were joined to a folder.
    install(m_dir.file("plugins/sub"), GOOD);
    install(m_dir.path(), GOOD);
    CLogCapture log("EnvLogger");

    // Covers a subfolder, the parent folder, an absolute path, a bare ".." and a backslash. The
    // backslash is refused even though Linux allows it in a file name.
    const std::vector<std::string> names = {"sub/" + GOOD, "../" + GOOD, m_dir.file("plugins/sub/" + GOOD),
                                            "..", "sub\\" + GOOD};
    m_registry->loadPlugins(config(m_dir.file("plugins"), names));

    for (const auto& name : names) {
        EXPECT_EQ(1, log.count("Loading plugin " + name + ".so caused the following error: The plugin name " + name
                               + " is not a plain file name"))
            << name;
    }
    // Only errors and no trace records: the name is refused before any folder is searched.
    for (const auto& record : log.records())
        EXPECT_EQ(log4cplus::ERROR_LOG_LEVEL, record.level) << record.message;
    EXPECT_EQ(0, log.countContaining("Shared library found"));
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().isEmpty());
}

TEST_F(PluginRegistryTest, OnlyPluginEntriesAreRead)
{
    const std::string path = install(m_dir.file("plugins"), GOOD);
    CLogCapture log("EnvLogger");
    // The list holds a comment, an element of another name and one that differs only in case.
    // Boost's reader keeps comments as nodes of the tree by default, so the registry really meets
    // one here and has to skip it.
    m_registry->loadPlugins(configFromXml("<Orlix><Environment><PluginDirectory>" + m_dir.file("plugins")
                                          + "</PluginDirectory></Environment><PluginList>"
                                            "<!-- <Plugin>nothing</Plugin> -->"
                                            "<Other>" + GOOD + "</Other>"
                                            "<plugin>" + GOOD + "</plugin>"
                                            "</PluginList></Orlix>"));
    EXPECT_FALSE(isLoaded(path));
    EXPECT_TRUE(log.records().empty());

    // No PluginList at all: nothing to do.
    m_registry->loadPlugins(configFromXml("<Orlix><Environment/></Orlix>"));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(PluginRegistryTest, DestroyingTheRegistryUnloadsAndIsTraced)
{
    const std::string path = install(m_dir.file("plugins"), GOOD);
    m_registry->loadPlugins(config(m_dir.file("plugins"), {GOOD}));
    ASSERT_TRUE(isLoaded(path));
    // Dropped first, so that destroying the registry below does not leave factories of the plug-in
    // behind.
    m_environment->getBusFactoryRegistry().clear();
    m_environment->getDeviceFactoryRegistry().clear();

    CLogCapture log("CtorDtorLogger");
    // Destroys the registry within the life of the capture; TearDown then finds an empty pointer.
    m_registry.reset();
    EXPECT_TRUE(isLoaded(path));   // stays mapped for the process
    EXPECT_EQ(1, log.count("DTOR IPluginManager"));
}

TEST_F(PluginRegistryTest, CopiesShareTheLibraries)
{
    const std::string path = install(m_dir.file("plugins"), GOOD);
    m_registry->loadPlugins(config(m_dir.file("plugins"), {GOOD}));
    m_environment->getBusFactoryRegistry().clear();
    m_environment->getDeviceFactoryRegistry().clear();
    {
        Orx::CPluginRegistry copy(*m_registry);
        // Unloading through the original must not take the library away from the copy.
        m_registry->unloadPlugins();
        EXPECT_TRUE(isLoaded(path));
    }
    EXPECT_TRUE(isLoaded(path));   // stays mapped for the process
}

TEST_F(PluginRegistryTest, RegisteredFactoriesKeepTheirLibraryLoaded)
{
    // The factories' code lives in the plug-in: it stays loaded until the
    // last of them is destroyed, even when the plug-ins are unloaded first.
    const std::string path = install(m_dir.file("plugins"), GOOD);
    m_registry->loadPlugins(config(m_dir.file("plugins"), {GOOD}));
    // A second owner, which keeps the factory alive after the registry has been cleared.
    std::shared_ptr<Orx::IBusFactory> busFactory = m_environment->getBusFactoryRegistry().get(BUS_TYPE);

    // Reverses the usual order: the plug-ins are unloaded while their factories are still
    // registered.
    m_registry->unloadPlugins();
    EXPECT_TRUE(isLoaded(path));
    m_environment->getBusFactoryRegistry().clear();
    m_environment->getDeviceFactoryRegistry().clear();
    EXPECT_TRUE(isLoaded(path));
    // Runs code inside the plug-in and would crash if the library had been unmapped.
    EXPECT_EQ(BUS_TYPE, busFactory->getTypeName());

    CLogCapture log("CtorDtorLogger");
    // Gives up the last reference. The destructor is plug-in code as well, so the library must
    // still be mapped while it runs.
    busFactory.reset();
    EXPECT_EQ(1, log.count("DTOR IBusFactory"));
    EXPECT_TRUE(isLoaded(path));   // stays mapped for the process
}

TEST_F(PluginRegistryTest, DirectRegistrationAndBadArguments)
{
    CLogCapture log("EnvLogger");
    CLogCapture ctorDtor("CtorDtorLogger");
    Orx::IPluginManager& manager = *m_registry;

    // The manager takes over the raw pointer; the test must not delete it.
    manager.registerBus(new OrxTest::Iface::CNullBusFactory("OrxTest::CLocalBus"));
    EXPECT_TRUE(m_environment->getBusFactoryRegistry().exists("OrxTest::CLocalBus"));
    EXPECT_EQ(1, log.count("PluginRegistry: bus factory OrxTest::CLocalBus registered."));

    EXPECT_THROW(manager.registerBus(nullptr), Orx::CNullPointerException);
    EXPECT_THROW(manager.registerDevice(nullptr), Orx::CNullPointerException);

    // Without an environment the factory has no owner: it is destroyed, not leaked.
    Orx::CPluginRegistry orphan(nullptr);
    // Ownership passes even when the call throws, so the caller must not delete the factory after
    // the exception.
    EXPECT_THROW(orphan.registerBus(new OrxTest::Iface::CNullBusFactory("OrxTest::CLocalBus")), Orx::CNullPointerException);
    // Two factories were built: the one registered above, which still lives in the environment,
    // and the rejected one, which accounts for the single destruction.
    EXPECT_EQ(2, ctorDtor.count("CTOR IBusFactory"));
    EXPECT_EQ(1, ctorDtor.count("DTOR IBusFactory"));
}

TEST_F(PluginRegistryTest, MovedRegistryTakesTheLibraries)
{
    const std::string path = install(m_dir.file("plugins"), GOOD);
    m_registry->addPluginSearchPath(m_dir.file("extra"));
    m_registry->loadPlugins(config(m_dir.file("plugins"), {GOOD}));
    m_environment->getBusFactoryRegistry().clear();
    m_environment->getDeviceFactoryRegistry().clear();
    {
        Orx::CPluginRegistry moved(std::move(*m_registry));
        // Called on the registry that was moved from: it has to stay usable and must not affect
        // the libraries that moved now holds.
        m_registry->unloadPlugins();
        EXPECT_TRUE(isLoaded(path));
        // The search paths moved along.
        EXPECT_FALSE(moved.addPluginSearchPath(m_dir.file("extra")));

        // Assigning over a registry first forgets what it held; the code
        // stays mapped for the process.
        Orx::CPluginRegistry empty(m_environment);
        // empty is a named object, so this is a copy assignment, not a move.
        moved = empty;
        EXPECT_TRUE(isLoaded(path));
    }
}
