// Entry of the CANopen plug-in: puts its bus, device, I/O-channel and
// CAN-controller factories into the environment's registries.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

// Connected to CEnvironment::registerFactories(); runs once per emission.
class ORLIX_CANOPEN_EXPORT RegisterCANopenFactories
{
public:
    // Names already registered keep their first factory.
    void operator()() const;
};

// Connects one RegisterCANopenFactories at the back of the environment's
// registerFactories() signal (creating the environment when there is none).
// Each call adds one connection; the library makes one itself when loaded.
ORLIX_CANOPEN_EXPORT void registerCANopenPlugin();

} // namespace Orx
