#include "orlix/c_api/pump/DuofluxCreation.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/DeviceRegistryBase.h"
#include "orlix/core/Environment.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPump.h"

#include <memory>
#include <mutex>
#include <string>

namespace Orx {
namespace PumpApi {

namespace {

// Held from the choice of a free name until the pump bears it in the device
// registry, so that two callers at once never choose the same name.
std::mutex creationMutex;

} // namespace

CDuofluxPump* createDuofluxPump(ISyringePumpInterface* first, ISyringePumpInterface* second)
{
    std::lock_guard<std::mutex> creating(creationMutex);
    const std::string name = CDuofluxPump::NameServer.uniqueName("DuofluxPump");
    auto pump = std::make_shared<CDuofluxPump>(name);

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
    return pump.get();
}

} // namespace PumpApi
} // namespace Orx
