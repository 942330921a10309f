// Entry of the simulation plug-in: registers the simulated bus and device
// factories with the environment and creates the default bus "SimulatedBus".
#pragma once

#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

// Connected to CEnvironment::registerFactories(); runs once per emission.
class ORLIX_SIM_EXPORT RegisterSimFactories
{
public:
    // Registers the bus factory, then the device factories, then creates
    // "SimulatedBus" (not connected). Names already registered keep their
    // first factory or bus.
    void operator()() const;
};

// Connects one RegisterSimFactories at the back of the environment's
// registerFactories() signal (creating the environment when there is none).
// Each call adds one connection; the library makes one itself when loaded.
ORLIX_SIM_EXPORT void registerSimPlugin();

} // namespace Orx
