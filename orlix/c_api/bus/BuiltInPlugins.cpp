/*
 * Runs a fixed table of registration functions from first to last, so the position of an entry
 * decides when its plug-in registers, and a further built-in plug-in needs its own entry there.
 */
#include "orlix/c_api/bus/BuiltInPlugins.h"

#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "orlix/driver/local/LocalFactoriesRegistration.h"
#include "orlix/driver/sim/SimPlugin.h"

namespace Orx {
namespace BusApi {

namespace {

using RegisterFunction = void (*)();

// In registration order.
const RegisterFunction kBuiltInPlugins[] = {
    &registerDevicePlugin,
    &registerSimPlugin,
    &registerCANopenPlugin,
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
