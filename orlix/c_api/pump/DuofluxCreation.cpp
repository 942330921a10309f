/*
 * Assembles a continuous-flow pump from two syringe pumps and registers it last, so the registry
 * receives a pump whose two slots are already set.
 */
#include "orlix/c_api/pump/DuofluxCreation.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPump.h"

#include <memory>
#include <string>

namespace Orx {
namespace PumpApi {

CDuofluxPump* createDuofluxPump(ISyringePumpInterface* first, ISyringePumpInterface* second)
{
    // Unique among this name server's names only, so the registry can still refuse it below.
    const std::string name = CDuofluxPump::NameServer.uniqueName("DuofluxPump");
    auto pump = std::make_shared<CDuofluxPump>(name);

    // Both slots are set on a local object, then reach the pump in one call.
    CDuofluxParam parameters = pump->duofluxParameters();
    parameters.setPump(CDuofluxPump::FIRST_PUMP, first);
    parameters.setPump(CDuofluxPump::SECOND_PUMP, second);
    pump->setDuofluxParameters(parameters);

    // A pump that the registry refused would have no owner: it goes with
    // this function instead.
    if (!CEnvironment::getInstance()->deviceRegistry().put(pump)) {
        throw CConfigurationException("The continuous flow pump " + name
                                      + " cannot be created: the configuration already has a "
                                        "device named "
                                      + name + ".");
    }
    // The registry's shared pointer keeps the pump alive from here on; the caller must not delete
    // it.
    return pump.get();
}

} // namespace PumpApi
} // namespace Orx
