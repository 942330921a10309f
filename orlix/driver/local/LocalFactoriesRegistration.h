// Entry of the local control-loop plug-in: registers the local controller
// channel factories and the local bus factory with the environment and
// creates the default bus "LocalBus".
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

namespace Orx {

// Connected to CEnvironment::registerFactories(); runs once per emission.
class ORLIX_LOCAL_EXPORT RegisterLocalFactories
{
public:
    // The two channel factories, the bus factory, then "LocalBus" (not
    // connected). Names already registered keep their first factory or bus.
    void operator()() const;
};

// Connects one RegisterLocalFactories at the back of the environment's
// registerFactories() signal (creating the environment when there is none).
// Each call adds one connection; the library makes one itself when loaded.
ORLIX_LOCAL_EXPORT void registerLocalPlugin();

} // namespace Orx
