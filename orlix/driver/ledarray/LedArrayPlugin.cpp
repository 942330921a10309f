// The plug-in's only way into the system: the two entry points that the
// environment's plug-in loader resolves by name. Loading registers nothing.
#include "orlix/core/IPluginManager.h"
#include "orlix/driver/ledarray/LedArrayAnalogOutFactory.h"
#include "orlix/driver/ledarray/RixBusFactory.h"
#include "orlix/driver/ledarray/SimLedArrayDeviceFactory.h"
#include "orlix/driver/ledarray/orlix_ledarray_export.h"

extern "C" ORLIX_LEDARRAY_EXPORT int getEngineVersion()
{
    return 1;
}

// The manager owns what it is given; errors go back to the loader.
extern "C" ORLIX_LEDARRAY_EXPORT void registerPlugin(Orx::IPluginManager* manager)
{
    manager->registerBus(new Orx::CRixBusFactory());
    manager->registerDevice(new Orx::CLedArrayAnalogOutFactory());
    manager->registerDevice(new Orx::CSimLedArrayDeviceFactory());
}
