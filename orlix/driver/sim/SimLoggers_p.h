// The loggers of the simulation, looked up once. Internal to orlix_sim.
#pragma once

#include <log4cplus/logger.h>

namespace Orx {
namespace SimLog {

// Calls and refused requests of the simulated devices and the simulated bus.
log4cplus::Logger& simLogger();
// Registration of the simulation's factories.
log4cplus::Logger& envLogger();
// Constructor and destructor traces.
log4cplus::Logger& ctorDtorLogger();

} // namespace SimLog
} // namespace Orx
