// The exported functions of the valve C API: each checks its handle, takes
// the valve's device lock once and calls one valve operation inside the
// shared call frame, which turns exceptions into negative results and
// last-error texts.
#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"

#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/CallerBuffers.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/c_api/support/LastError.h"
#include "orlix/c_api/support/ServedPart.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/valve/IValve.h"
#include "zub/ErrorCodes.h"

#include <cstdint>
#include <memory>

using Orx::CApi::callFrame;
using Orx::CApi::CSourceLocation;

namespace {

const char* const kNotValveHandle = "The given device handle is not a valve handle.";

// Runs body(IValve&) in the call frame once handle gave a valve, holding the
// valve's device lock (some valves' locks are not re-entrant: taken once).
template <class Body> long valveCall(dev_hdl handle, const CSourceLocation& here, Body&& body)
{
    return callFrame(here, [&]() -> long {
        Orx::IValve* valve = Orx::CApi::servedPart(handle, Orx::IValve::NameServer);
        if (valve == nullptr)
            return Orx::CApi::rejectArgument(kNotValveHandle);
        std::unique_ptr<Orx::CDeviceAcessGuard> guard;
        if (auto* device = dynamic_cast<Orx::IDeviceInterface*>(valve))
            guard = std::make_unique<Orx::CDeviceAcessGuard>(device);
        return body(*valve);
    });
}

} // namespace

long OXV_LookupValveByName(const char* name, dev_hdl* valve) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        if (const long refused = Orx::CApi::checkPointers({name, valve}))
            return refused;
        *valve = 0;
        Orx::IValve* found = Orx::IValve::NameServer.find(name);
        if (found == nullptr) {
            Orx::CApi::setLastError(std::string("No valve named ") + name + ".");
            return -ZUB_ERR_ENODEV;
        }
        *valve = Orx::CApi::handleOf(found);
        return 0;
    });
}

long OXV_NumberOfValvePositions(dev_hdl handle) noexcept
{
    return valveCall(handle, ORX_CAPI_HERE, [](Orx::IValve& valve) -> long {
        return valve.numberOfValvePositions();
    });
}

long OXV_SwitchValveToPosition(dev_hdl handle, int32_t position) noexcept
{
    return valveCall(handle, ORX_CAPI_HERE, [&](Orx::IValve& valve) -> long {
        if (position < 0 || position >= valve.numberOfValvePositions())
            return Orx::CApi::rejectArgument("The valve position is out of range.");
        valve.switchToPosition(position);
        return 0;
    });
}

long OXV_ActualValvePosition(dev_hdl handle) noexcept
{
    return valveCall(handle, ORX_CAPI_HERE, [](Orx::IValve& valve) -> long {
        const int position = valve.actualValvePosition();
        if (position < 0) {
            Orx::CApi::setLastError("The valve position is not known.");
            return -ZUB_ERR_WRONG_DEVICE_STATE;
        }
        return position;
    });
}
