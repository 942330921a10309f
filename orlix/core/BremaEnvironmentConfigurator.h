// Opens a configuration folder: checks it, initialises the environment from
// its "device_properties.xml" and then adds the configuration of every
// plug-in configuration file that "Properties.Core.PluginList" names.
#pragma once

#include "orlix/core/orlix_core_export.h"

#include <memory>
#include <string>

namespace Orx {

class BremaEnvironmentConfiguratorPrivate;

class ORLIX_CORE_EXPORT CBremaEnvironmentConfigurator
{
public:
    CBremaEnvironmentConfigurator();
    // Each configurator keeps its own (stateless) private part, so copying
    // copies nothing.
    CBremaEnvironmentConfigurator(const CBremaEnvironmentConfigurator& other);
    CBremaEnvironmentConfigurator& operator=(const CBremaEnvironmentConfigurator& other);
    ~CBremaEnvironmentConfigurator();

    // Every failure is an exception; nothing done before it is undone.
    void configureEnvironment(const std::string& configurationPath);

private:
    std::unique_ptr<BremaEnvironmentConfiguratorPrivate> d;
};

} // namespace Orx
