// Loads the plug-in libraries that a configuration names in its "PluginList"
// and lets each register its bus and device factories with the environment.
// Plug-in names are plain file names ("<name>.so"), looked for in the
// plug-in folders only.
#pragma once

#include "orlix/core/IPluginManager.h"
#include "orlix/core/PluginRegistryBase.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <set>
#include <string>

namespace Orx {

class CEnvironment;
template <class T> class CFactoryRegistry;

class ORLIX_CORE_EXPORT CPluginRegistry : public IPluginManager,
                                          public Zub::CPluginRegistryBase<CPluginRegistry>
{
public:
    typedef IPluginManager PluginManagerType;

    explicit CPluginRegistry(CEnvironment* environment);
    CPluginRegistry(const CPluginRegistry& other);
    CPluginRegistry(CPluginRegistry&& other);
    CPluginRegistry& operator=(const CPluginRegistry& other);
    CPluginRegistry& operator=(CPluginRegistry&& other);

    ~CPluginRegistry() override;
    // Hands the factory to the environment's bus-factory registry, which owns
    // it from then on (a refused duplicate is destroyed at once). A factory
    // registered from a plug-in's "registerPlugin" keeps that library loaded
    // until the factory is destroyed.
    void registerBus(IBusFactory* factory) override;
    void registerDevice(IDeviceFactory* factory) override;

    // Searches, in this order: "Environment.PluginDirectory" (if it exists),
    // pluginDirectoryPath(), $local_prefix/lib/plugins/orlix, then the added
    // search paths in ascending order. Failures are logged, not raised.
    void loadPlugins(const boost::property_tree::ptree& tree);
    // True when the path was new.
    bool addPluginSearchPath(const std::string& path);

    // The folder of the running program followed by "/plugins/orlix".
    static const std::string pluginDirectoryPath();

private:
    template <class Factory>
    void registerFactory(Factory* factory,
                         CFactoryRegistry<Factory>& (CEnvironment::*registry)(),
                         const char* kind);

    CEnvironment* m_environment;
    std::set<std::string> m_searchPaths;
};

} // namespace Orx
