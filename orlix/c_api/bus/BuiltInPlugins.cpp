#include "orlix/c_api/bus/BuiltInPlugins.h"

#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/driver/sim/SimPlugin.h"

namespace Orx {
namespace BusApi {

namespace {

using RegisterFunction = void (*)();

// In registration order. The CANopen and local control-loop plug-ins take
// their places after the simulation when their libraries are built.
const RegisterFunction kBuiltInPlugins[] = {
    &registerDevicePlugin,
    &registerSimPlugin,
};

} // namespace

void registerBuiltInPlugins()
{
    for (RegisterFunction registerPlugin : kBuiltInPlugins)
        registerPlugin();
}

} // namespace BusApi
} // namespace Orx
