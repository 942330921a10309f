// A simulated configuration with objects for every C API: the channels and
// devices of config/sim_io (analog, digital and controller channels) and the
// drive, syringe pump and analog-input device "Sensors" of
// config/sim_bus_api, which has an object dictionary in memory.
#pragma once

#include "tests/support/TempDir.h"

#include <string>

namespace OrxTest {

// Writes the configuration into a folder of dir and gives that folder.
std::string everyApiConfiguration(const CTempDir& dir);

} // namespace OrxTest
