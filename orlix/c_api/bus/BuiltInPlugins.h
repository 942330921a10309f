// The plug-in libraries that the bus C API links and registers itself, each
// time a configuration is opened, in the order their factories must be
// offered: device, simulation, CANopen, local.
#pragma once

namespace Orx {
namespace BusApi {

// Connects every built-in plug-in's factory registration to the current
// environment's registerFactories() signal.
void registerBuiltInPlugins();

} // namespace BusApi
} // namespace Orx
