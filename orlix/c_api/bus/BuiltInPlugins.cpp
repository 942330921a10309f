#include "orlix/c_api/bus/BuiltInPlugins.h"

#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "orlix/driver/sim/SimPlugin.h"

namespace Orx {
namespace BusApi {

namespace {

using RegisterFunction = void (*)();

// In registration order. The local control-loop plug-in takes its place
// after CANopen when its library registers itself.
const RegisterFunction kBuiltInPlugins[] = {
    &registerDevicePlugin,
    &registerSimPlugin,
    &registerCANopenPlugin,
};

} // namespace

void registerBuiltInPlugins()
{
    for (RegisterFunction registerPlugin : kBuiltInPlugins)
        registerPlugin();
}

} // namespace BusApi
} // namespace Orx
