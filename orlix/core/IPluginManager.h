// What a plug-in library sees of the environment: its "registerPlugin" entry
// point receives one and hands it the factories it creates with new; the
// manager takes ownership of them.
#pragma once

#include "orlix/core/orlix_core_export.h"

namespace Orx {

class IBusFactory;
class IDeviceFactory;

class ORLIX_CORE_EXPORT IPluginManager
{
public:
    IPluginManager() = default;
    IPluginManager(const IPluginManager&) = default;
    IPluginManager& operator=(const IPluginManager&) = default;

    virtual ~IPluginManager();
    virtual void registerBus(IBusFactory* factory) = 0;
    virtual void registerDevice(IDeviceFactory* factory) = 0;
};

} // namespace Orx

// Entry points of a plug-in library, exported unmangled:
//   extern "C" int getEngineVersion();                       // must exist, never called
//   extern "C" void registerPlugin(Orx::IPluginManager* mgr); // called once after loading
