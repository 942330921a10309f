#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/pump/SyringePumpWithDriveFactory.h"
#include "orlix/driver/canopen/Bus/CANControllerFactories.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBusFactory.h"

#include <log4cplus/loggingmacros.h>

#include <memory>

namespace Orx {

void RegisterCANopenFactories::operator()() const
{
    LOG4CPLUS_TRACE(envLogger(), "Registering CANopen plugin factories");
    CEnvironment* environment = CEnvironment::getInstance();

    // The order is part of the registration's record; a name already taken
    // keeps its first factory.
    environment->getBusFactoryRegistry().put(std::make_shared<CParloCANopenBusFactory>());

    CFactoryRegistry<IDeviceFactory>& devices = environment->getDeviceFactoryRegistry();
    devices.put(std::make_shared<CSyringePumpWithDriveFactory>());

    CFactoryRegistry<ICANControllerFactory>& controllers = environment->getCANControllerFactoryRegistry();
    controllers.put(std::make_shared<CVci3CANControllerFactory>());
    controllers.put(std::make_shared<CSystecUsbCanControllerFactory>());
}

void registerCANopenPlugin()
{
    CEnvironment::getInstance()->registerFactories().connect(RegisterCANopenFactories());
}

namespace {

// The connection made when the library is loaded. It touches nothing else of
// the library, so the order of static initialisation does not matter.
struct CLoadTimeRegistration
{
    CLoadTimeRegistration() { registerCANopenPlugin(); }
};

const CLoadTimeRegistration loadTimeRegistration;

} // namespace

} // namespace Orx
