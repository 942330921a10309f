// The plug-in's only way into the system: the two entry points that the
// environment's plug-in loader resolves by name. Loading registers nothing.
#include "orlix/core/IPluginManager.h"
#include "orlix/driver/vici/SimViciValveFactory.h"
#include "orlix/driver/vici/ViciValveFactory.h"
#include "orlix/driver/vici/orlix_vici_export.h"

extern "C" ORLIX_VICI_EXPORT int getEngineVersion()
{
    return 1;
}

// The manager owns what it is given.
extern "C" ORLIX_VICI_EXPORT void registerPlugin(Orx::IPluginManager* manager)
{
    manager->registerDevice(new Orx::CViciValveFactory());
    manager->registerDevice(new Orx::CSimViciValveFactory());
}
