#include "orlix/c_api/bus/BuiltInPlugins.h"

#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/driver/local/LocalFactoriesRegistration.h"
#include "orlix/driver/sim/SimPlugin.h"

namespace Orx {
namespace BusApi {

namespace {

using RegisterFunction = void (*)();

// In registration order. The CANopen plug-in takes its place between the
// simulation and the local control loops when its library is built.
const RegisterFunction kBuiltInPlugins[] = {
    &registerDevicePlugin,
    &registerSimPlugin,
    &registerLocalPlugin,
};

} // namespace

void registerBuiltInPlugins()
{
    for (RegisterFunction registerPlugin : kBuiltInPlugins)
        registerPlugin();
}

} // namespace BusApi
} // namespace Orx
