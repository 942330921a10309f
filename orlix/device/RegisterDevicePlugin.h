// The built-in plug-in entry of the device layer: contributes its factories
// to the environment each time the environment asks for factories.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

// Registers the device layer's factories in the current environment's
// registries; names already taken keep their first factory.
struct ORLIX_DEVICE_EXPORT RegisterDeviceFactories
{
    void operator()() const;
};

// Connects a RegisterDeviceFactories at the back of the environment's
// registerFactories() signal (creating the environment when none exists).
// Every call adds a connection; shutdown drops them all.
ORLIX_DEVICE_EXPORT void registerDevicePlugin();

} // namespace Orx
