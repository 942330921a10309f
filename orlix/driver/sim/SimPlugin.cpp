#include "orlix/driver/sim/SimPlugin.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDeviceFactory.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogInDeviceFactory.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDeviceFactory.h"
#include "orlix/driver/sim/Axis/SimAxisFactory.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/Bus/SimBusFactory.h"
#include "orlix/driver/sim/Controller/SimControllerDeviceFactory.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalInDeviceFactory.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDeviceFactory.h"
#include "orlix/driver/sim/IO/BufferedSimIoDeviceFactory.h"
#include "orlix/driver/sim/IO/SimIoDeviceFactory.h"
#include "orlix/driver/sim/SimDeviceFactory.h"

#include <log4cplus/loggingmacros.h>

#include <memory>

namespace Orx {

void RegisterSimFactories::operator()() const
{
    LOG4CPLUS_TRACE(envLogger(), "Registering Sim plugin factories");
    CEnvironment* environment = CEnvironment::getInstance();

    // A name already taken keeps its first factory; the results are not needed.
    environment->getBusFactoryRegistry().put(std::make_shared<CSimBusFactory>());

    // The order of the device factories is part of the registration's record.
    CFactoryRegistry<IDeviceFactory>& devices = environment->getDeviceFactoryRegistry();
    devices.put(std::make_shared<CSimAxisFactory>());
    devices.put(std::make_shared<CSimControllerDeviceFactory>());
    devices.put(std::make_shared<CSimIoDeviceFactory>());
    devices.put(std::make_shared<CSimAnalogInDeviceFactory>());
    devices.put(std::make_shared<CSimAnalogOutDeviceFactory>());
    devices.put(std::make_shared<CSimDigitalInDeviceFactory>());
    devices.put(std::make_shared<CSimDigitalOutDeviceFactory>());
    devices.put(std::make_shared<CBufferedSimAnalogInDeviceFactory>());
    devices.put(std::make_shared<CBufferedSimIoDeviceFactory>());

    boost::property_tree::ptree busEntry;
    busEntry.put("BusName", CSimDeviceFactory::SimulatedBusName);
    std::shared_ptr<IBusFactory> busFactory =
        environment->getBusFactoryRegistry().get(CSimBus::TypeName);
    std::shared_ptr<IBus> bus(busFactory->createObject(busEntry));
    bus->setProperties(busEntry);
    // A second run finds the name taken: the first bus stays, this one goes.
    environment->busRegistry().put(bus);
}

void registerSimPlugin()
{
    CEnvironment::getInstance()->registerFactories().connect(RegisterSimFactories());
}

namespace {

// The connection made when the library is loaded. It touches nothing else of
// the library, so the order of static initialisation does not matter.
struct CLoadTimeRegistration
{
    CLoadTimeRegistration() { registerSimPlugin(); }
};

const CLoadTimeRegistration loadTimeRegistration;

} // namespace

} // namespace Orx
