/*
 * Turns the "PluginList" of a configuration into loaded libraries and hands the factories they
 * register to the environment. loadPlugins builds the folder list, searches it for each name and
 * passes a usable path to the inherited loadPlugin, which calls the library's "registerPlugin".
 * Calls to registerBus and registerDevice run through registerFactory, which ties the factory's
 * lifetime to the library being registered at that moment. A plug-in whose loading throws is
 * logged and skipped, so the next ones still get their turn. Search paths must be added before
 * loadPlugins runs, because it reads them once at its start.
 */
#include "orlix/core/PluginRegistry.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/FileSearcher.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/ConfigurationFile_p.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "zub/ApplicationPath.h"
#include "zub/Diag.h"
#include "zub/EnvironmentVars.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem.hpp>
#include <log4cplus/loggingmacros.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orx {

namespace {

// File-name suffix of loadable libraries on this platform.
const char* const LIBRARY_SUFFIX = ".so";

// One line per plug-in of a "PluginList" that does not load, on the
// diagnostics logger, whose warnings the default logging shows: a misspelt
// name would otherwise surface only later, as a device type whose factory
// does not exist.
void warnNotLoaded(const std::string& pluginName, const std::string& reason)
{
    log4cplus::Logger& logger = Zub::Diag::diagLogger();
    LOG4CPLUS_WARN(logger, "Plugin " << pluginName << " could not be loaded: " << reason);
}

// Why the search for fileName found no library: nothing of that name in
// any folder, or something that is no regular file in the first one.
std::string notFoundReason(const std::string& fileName, const std::string& foundPath,
                           const std::vector<std::string>& folders)
{
    if (!foundPath.empty())
        return foundPath + " is not a regular file";
    std::string reason = fileName + " is in none of the plugin folders";
    // The first folder follows a space and later ones a comma: "cam.so" with the folders /a and /b
    // gives "cam.so is in none of the plugin folders /a, /b".
    const char* separator = " ";
    for (const std::string& folder : folders) {
        reason += separator + folder;
        separator = ", ";
    }
    return reason;
}

} // namespace

// Whether a found path is a loadable library; not exported.
bool isSharedLibrary(const std::string& path)
{
    namespace fs = boost::filesystem;
    // Errors of the query itself (other than absence) pass to the caller.
    if (path.empty() || !fs::is_regular_file(fs::status(fs::path(path)))) {
        LOG4CPLUS_TRACE(envLogger(), "No regular file: " << path);
        return false;
    }
    const std::string extension =
        boost::algorithm::to_lower_copy(fs::path(path).extension().string());
    // Only the last extension counts, in either letter case: "cam.SO" passes, while "cam.so.1" has
    // the extension ".1" and is refused.
    if (extension != LIBRARY_SUFFIX) {
        LOG4CPLUS_TRACE(envLogger(), "No shared library: " << path);
        return false;
    }
    LOG4CPLUS_TRACE(envLogger(), "Shared library found: " << path);
    return true;
}

// The environment is neither owned nor checked here; a null one shows up as an exception when a
// factory is registered.
CPluginRegistry::CPluginRegistry(CEnvironment* environment) : m_environment(environment) {}

CPluginRegistry::CPluginRegistry(const CPluginRegistry& other) = default;

CPluginRegistry::CPluginRegistry(CPluginRegistry&& other)
    : IPluginManager(other), Zub::CPluginRegistryBase<CPluginRegistry>(),
      m_environment(other.m_environment), m_searchPaths(std::move(other.m_searchPaths))
{
    // The base has no move constructor and would copy the plug-in map, so it starts empty and is
    // move-assigned here; this leaves other without plug-ins.
    Zub::CPluginRegistryBase<CPluginRegistry>::operator=(std::move(other));
}

CPluginRegistry& CPluginRegistry::operator=(const CPluginRegistry& other) = default;

CPluginRegistry& CPluginRegistry::operator=(CPluginRegistry&& other)
{
    if (this != &other) {
        IPluginManager::operator=(other);
        // Forgets the plug-ins held so far before taking over those of other.
        Zub::CPluginRegistryBase<CPluginRegistry>::operator=(std::move(other));
        m_environment = other.m_environment;
        m_searchPaths = std::move(other.m_searchPaths);
    }
    return *this;
}

// The plug-ins are dropped here, so the base destructor finds an empty map afterwards. Factories
// registered by a plug-in hold their own reference to its library and may outlive this registry.
CPluginRegistry::~CPluginRegistry()
{
    m_searchPaths.clear();
    unloadPlugins();
}

void CPluginRegistry::registerBus(IBusFactory* factory)
{
    registerFactory(factory, &CEnvironment::getBusFactoryRegistry, "bus");
}

void CPluginRegistry::registerDevice(IDeviceFactory* factory)
{
    registerFactory(factory, &CEnvironment::getDeviceFactoryRegistry, "device");
}

template <class Factory>
void CPluginRegistry::registerFactory(Factory* factory,
                                      CFactoryRegistry<Factory>& (CEnvironment::*registry)(),
                                      const char* kind)
{
    CNullPointerException::throwIfNull(factory, std::string("Passed in a null ") + kind + " factory");
    // Owned from here on, so the factory is destroyed whatever fails below.
    // A factory registered while a plug-in registers itself keeps that
    // library loaded: its code, destructor included, lives there.
    std::shared_ptr<Factory> owned;
    if (std::shared_ptr<void> library = registeringLibrary()) {
        // The order matters: the factory's destructor is library code, so the reference is dropped
        // only after the delete. The explicit reset also ends the hold on the library when a
        // leftover weak reference keeps the deleter itself in memory.
        owned.reset(factory, [library](Factory* doomed) mutable {
            delete doomed;
            library.reset();
        });
    } else {
        owned.reset(factory);
    }
    CNullPointerException::throwIfNull(m_environment, "Plugin registry without environment");
    // Taken first because put receives the pointer and may destroy a refused duplicate, yet the
    // trace below still needs the name.
    const std::string typeName = owned->getTypeName();
    (m_environment->*registry)().put(std::move(owned));
    LOG4CPLUS_TRACE(envLogger(), "PluginRegistry: " << kind << " factory " << typeName
                                                    << " registered.");
}

void CPluginRegistry::loadPlugins(const boost::property_tree::ptree& tree)
{
    std::vector<std::string> folders;
    const std::string pluginDirectory =
        tree.get<std::string>("Environment.PluginDirectory", std::string());
    if (!pluginDirectory.empty()) {
        const std::string folder = Zub::Env::substituteEnvironmentVars(pluginDirectory);
        // Substitution can leave an empty string, hence the second test. Only this configured
        // folder is checked for existence; the ones added below are not.
        if (!folder.empty() && boost::filesystem::exists(boost::filesystem::path(folder)))
            folders.push_back(folder);
    }
    folders.push_back(pluginDirectoryPath());
    const char* localPrefix = std::getenv("local_prefix");
    // With local_prefix set to /opt/x this gives /opt/x/lib/plugins/orlix; when it is unset,
    // /lib/plugins/orlix.
    folders.push_back(std::string(localPrefix ? localPrefix : "") + "/lib" + "/plugins/orlix");
    folders.insert(folders.end(), m_searchPaths.begin(), m_searchPaths.end());

    CFileSearcher searcher;
    for (const std::string& folder : folders)
        searcher.addSearchPath(folder);

    const auto pluginList = tree.get_child_optional("PluginList");
    if (!pluginList)
        return;

    for (const auto& child : *pluginList) {
        if (child.first != "Plugin")
            continue;
        const std::string& pluginName = child.second.data();
        const std::string fileName = pluginName + LIBRARY_SUFFIX;
        if (!isPlainFileName(pluginName)) {
            const std::string reason = "The plugin name " + pluginName + " is not a plain file name";
            LOG4CPLUS_ERROR(envLogger(), "Loading plugin " << fileName
                                                           << " caused the following error: "
                                                           << reason);
            warnNotLoaded(pluginName, reason);
            continue;
        }
        std::string path;
        searcher.findFilePath(fileName, &path);
        if (!isSharedLibrary(path)) {
            warnNotLoaded(pluginName, notFoundReason(fileName, path, folders));
            continue;
        }
        // A plug-in that throws from its "registerPlugin" stays entered, so a later call that
        // finds the same path does not try it again.
        try {
            loadPlugin(path);
        } catch (const std::exception& e) {
            LOG4CPLUS_ERROR(envLogger(), "Loading plugin "
                                             << fileName
                                             << " caused the following error: " << e.what());
            warnNotLoaded(pluginName, e.what());
        } catch (...) {
            LOG4CPLUS_ERROR(envLogger(),
                            "Loading plugin " << fileName << " caused an unknown error.");
            warnNotLoaded(pluginName, "unknown error");
        }
    }
}

bool CPluginRegistry::addPluginSearchPath(const std::string& path)
{
    return m_searchPaths.insert(path).second;
}

const std::string CPluginRegistry::pluginDirectoryPath()
{
    // Computed once, on the first call; a program in /opt/app gives /opt/app/plugins/orlix.
    static const std::string path = Zub::getApplicationDirPath() + "/plugins/orlix";
    return path;
}

} // namespace Orx
