#include "orlix/driver/local/LocalFactoriesRegistration.h"

#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/driver/local/BremaVivuR40ControlChannelFactory.h"
#include "orlix/driver/local/Bus/LocalBus.h"
#include "orlix/driver/local/LocalControllerChannelFactory.h"

#include <log4cplus/loggingmacros.h>

#include <memory>

namespace Orx {

void RegisterLocalFactories::operator()() const
{
    LOG4CPLUS_TRACE(envLogger(), "Registering Local plugin factories");
    CEnvironment* environment = CEnvironment::getInstance();

    // A name already taken keeps its first factory; the results are not needed.
    CFactoryRegistry<IIoChannelFactory>& channels = environment->getIoChannellFactoryRegistry();
    channels.put(std::make_shared<CLocalControllerChannelFactory>());
    channels.put(std::make_shared<CBremaVivuR40ControlChannelFactory>());
    environment->getBusFactoryRegistry().put(std::make_shared<CLocalBusFactory>());

    boost::property_tree::ptree busEntry;
    busEntry.put("BusName", "LocalBus");
    std::shared_ptr<IBusFactory> busFactory =
        environment->getBusFactoryRegistry().get("Orx::CLocalBus");
    std::shared_ptr<IBus> bus(busFactory->createObject(busEntry));
    bus->setProperties(busEntry);
    // A second run finds the name taken: the first bus stays, this one goes.
    environment->busRegistry().put(bus);
}

void registerLocalPlugin()
{
    CEnvironment::getInstance()->registerFactories().connect(RegisterLocalFactories());
}

namespace {

// The connection made when the library is loaded. It touches nothing else of
// the library, so the order of static initialisation does not matter.
struct CLoadTimeRegistration
{
    CLoadTimeRegistration() { registerLocalPlugin(); }
};

const CLoadTimeRegistration loadTimeRegistration;

} // namespace

} // namespace Orx
