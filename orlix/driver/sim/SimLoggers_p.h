// The simulation's own logger, looked up once; the SDK-wide ones are in
// orlix/common/Loggers.h. Internal to orlix_sim.
#pragma once

#include <log4cplus/logger.h>

namespace Orx {
namespace SimLog {

// Calls and refused requests of the simulated devices and the simulated bus.
log4cplus::Logger& simLogger();

} // namespace SimLog
} // namespace Orx
