/*
 * Runs one CANopen network: it owns the stack's master, the LSS wrapper and the nodes made for its
 * drivers. Construction sets up the master and its listener, setProperties stores and applies the
 * configuration, and connect opens the network and initialises each registered device. Device maps
 * and owned nodes have a lock each, held only for short accesses and not while devices are
 * initialised or removed. On the way down, event forwarding stops first, then the network closes,
 * and the nodes go last.
 */
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/Environment.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/driver/canopen/Bus/BaudRateProperty.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "orlix/driver/canopen/Bus/LSSMaster.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus_p.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/CANController.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/master/CANopenMaster.h"
#include "zub/ErrorCodes.h"
#include "zub/Guard.h"
#include "zub/Thread.h"

#include <log4cplus/loggingmacros.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace Orx {

namespace pt = boost::property_tree;

// Holds the buses by name; the registrator base of each bus enters it on construction, and
// busForCANopenBus searches it.
CNameServer<CParloCANopenBus*> CParloCANopenBus::NameServer;

namespace {

// The network gets this long after coming up before its nodes are asked.
constexpr unsigned int CONNECT_SETTLE_MS = 200;

// A key that is absent or does not convert gives the fallback.
template <class T>
T readOr(const pt::ptree& tree, const char* key, T fallback)
{
    const boost::optional<T> value = tree.get_optional<T>(key);
    return value ? *value : fallback;
}

std::string busNameOf(const pt::ptree& element)
{
    return element.get<std::string>("BusName");
}

// The controller of a "CANController" element, built by the factory its
// type names; null without the element. The caller owns the controller.
std::unique_ptr<Zub::ICANController> controllerOf(const pt::ptree& element)
{
    const boost::optional<const pt::ptree&> controllerElement = element.get_child_optional("CANController");
    if (!controllerElement)
        return nullptr;
    // Once the element exists its type is mandatory: a missing attribute throws the property
    // tree's error instead of falling back to a default controller.
    const std::string type = controllerElement->get<std::string>("<xmlattr>.Type");
    const std::shared_ptr<ICANControllerFactory> factory =
        CEnvironment::getInstance()->getCANControllerFactoryRegistry().get(type);
    return std::unique_ptr<Zub::ICANController>(factory->createObject(*controllerElement));
}

// "Bus <name>: " and which CAN controller could not be opened, then the
// code as every device-access error shows it. The code alone ("No data
// available") would name neither the bus nor the interface.
std::string controllerNotOpenedText(const ParloCANopenBusPrivate& d, int code)
{
    std::ostringstream text;
    text << "Bus " << d.name << ": ";
    const boost::optional<std::string> type =
        d.properties.get_optional<std::string>("CANController.<xmlattr>.Type");
    const Zub::ICANController* controller = d.master->Bus()->CANController();
    // Both are needed to blame a particular controller. Without a configured one the text lists
    // the platform defaults instead, joined as "none of a, b could be opened".
    if (type && controller != nullptr) {
        text << "the CAN controller " << *type;
        if (!controller->deviceName().empty())
            text << " (device " << controller->deviceName() << ")";
        text << " could not be opened";
    } else {
        std::vector<std::string> defaults;
        Zub::ICANController::platformDefaultControllers(defaults);
        text << "no CAN controller is configured, and none of";
        const char* separator = " ";
        for (const std::string& name : defaults) {
            text << separator << name;
            separator = ", ";
        }
        text << " could be opened";
    }
    text << ": " << CDeviceAccessException::buildErrorMessage(code, &ErrorToString);
    return text.str();
}

void setUpNetwork(ParloCANopenBusPrivate& d, std::unique_ptr<Zub::ICANController> controller)
{
    // The master's bus takes the controller over.
    d.master = std::make_unique<Zub::CCANopenMaster>(nullptr, controller.get());
    // Released only after the master's constructor has returned; until then this function's
    // pointer still owns the controller and deletes it if something throws.
    controller.release();
    d.lssMaster = std::make_unique<CLSSMaster>(d.master->LSSMaster());
    d.master->Bus()->setStackEventListener(&d);
    d.initCANLogger();
}

} // namespace

// The name is read for the base class first, so an element without "BusName" throws before
// anything is registered or built.
CParloCANopenBus::CParloCANopenBus(const pt::ptree& busElement)
    : CNameServerRegistrator<CParloCANopenBus*>(NameServer, busNameOf(busElement), this)
    , d(new ParloCANopenBusPrivate(this, busNameOf(busElement)))
{
    setUpNetwork(*d, controllerOf(busElement));
}

CParloCANopenBus::CParloCANopenBus(const std::string& busName)
    : CNameServerRegistrator<CParloCANopenBus*>(NameServer, busName, this)
    , d(new ParloCANopenBusPrivate(this, busName))
{
    setUpNetwork(*d, nullptr);
}

CParloCANopenBus::~CParloCANopenBus()
{
    // Forwarding ends before the network is torn down, so that stack events raised while it closes
    // are not passed on.
    d->stopForwardingEvents();
    d->destroyNetwork();
}

const std::string& CParloCANopenBus::getName() const
{
    return d->name;
}

// Works in two phases: the checked keys are read into locals first, and only when all of them are
// good is the bus touched. A throw in the first phase leaves the old settings in force.
void CParloCANopenBus::setProperties(const pt::ptree& busElement)
{
    // An absent key keeps its default; one that is present and wrong is
    // refused, before anything is changed and long before the bus connects.
    const auto sdoTimeout = [&](const char* key, unsigned int fallback) {
        return static_cast<unsigned int>(
            ConfigurationKey::readInteger(busElement, key, 0, std::numeric_limits<unsigned int>::max(), fallback));
    };
    const unsigned int operationalTimeout = sdoTimeout("SdoTimeoutOperational", 400);
    const unsigned int preOperationalTimeout = sdoTimeout("SdoTimeoutPreOperational", 200);
    // Stays empty when the key is absent, which leaves the master's heartbeat time alone, whereas
    // an explicit 0 is passed on. The limit of 0xFFFF makes the cast lossless: 70000 is refused
    // and does not turn into 4464.
    const boost::optional<std::uint16_t> heartbeat =
        busElement.get_child_optional("HeartbeatTime_ms")
            ? boost::make_optional(
                  static_cast<std::uint16_t>(ConfigurationKey::readInteger(busElement, "HeartbeatTime_ms", 0, 0xFFFF)))
            : boost::none;
    checkBaudRateKbitKey(busElement);

    // A copy, because connect reads its timeouts and baud rate from it later; those keys therefore
    // take effect at the next connect, not here.
    d->properties = busElement;
    Zub::CCANopenBus* bus = d->master->Bus();
    bus->setSdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT, operationalTimeout);
    bus->setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, preOperationalTimeout);
    if (heartbeat)
        d->master->setHeartbeatTimeMsecs(*heartbeat);
    if (const boost::optional<std::string> device = busElement.get_optional<std::string>("CANDevice")) {
        if (Zub::ICANController* controller = bus->CANController())
            controller->setDeviceName(*device);
        else
            LOG4CPLUS_WARN(cfgLogger(), "CANDevice " << *device << " of bus " << d->name
                                                     << " ignored: the bus has no configured CAN controller");
    }
    d->forceConnect = readOr<bool>(busElement, "ForceConnect", false);
    bus->enableCANRxFilterSupport(readOr<bool>(busElement, "EnableRxFilters", false));
}

void CParloCANopenBus::init()
{
}

// Opens the network, initialises the devices and only then reports itself connected. Any failure
// on the way throws and leaves the connected flag unset.
void CParloCANopenBus::connect()
{
    {
        // The lock covers only this test, not the slow connect below. A bus without devices
        // returns quietly and stays closed unless "ForceConnect" is set, so a return without an
        // exception does not prove that the bus is connected.
        Zub::CGuard guard(d->mapLock);
        if (d->nodeMap.empty() && !d->forceConnect)
            return;
    }
    const unsigned int readTimeout = readOr<unsigned int>(d->properties, "ReadTimeoutMs", 10);
    const unsigned int writeTimeout = readOr<unsigned int>(d->properties, "WriteTimeoutMs", 500);
    const Zub::eBaudRate rate = baudRateFromKbitText(readOr<std::string>(d->properties, "BaudRateKbit", "500"));

    const int result = d->master->connect(rate, true);
    // The wait comes before the result is looked at, so a failed connect takes these 200 ms as
    // well.
    Zub::CThread::sleep(CONNECT_SETTLE_MS);
    if (result < 0) {
        // A network that is not up failed at opening the controller.
        if (!d->master->Bus()->isConnected())
            CANopenThrow::deviceAccess(result, controllerNotOpenedText(*d, result));
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
    }
    if (Zub::ICANController* controller = d->master->Bus()->CANController())
        controller->setTimeouts(readTimeout, writeTimeout);

    try {
        // Goes through a snapshot, so this function does not hold the map lock while a device is
        // being initialised.
        for (const auto& entry : d->nodeMapSnapshot())
            d->initDevice(entry.second.device);
    } catch (...) {
        // One device that fails takes the whole network down again. The result of this disconnect
        // is ignored so that the rethrown exception still tells the first cause.
        d->master->disconnect();
        throw;
    }
    // A node that boots from here on lost what connect configured in it.
    d->master->Bus()->setBootupReporting(true);
    d->connected = true;
}

void CParloCANopenBus::disconnect()
{
    // Cleared before the stack is asked, so the bus counts as disconnected even when the call
    // below fails and throws. Boot-up reporting ends before the network closes, the reverse of the
    // order in connect.
    d->connected = false;
    d->master->Bus()->setBootupReporting(false);
    const int result = d->master->disconnect();
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

void CParloCANopenBus::requestCommunicationStateChange(const CCommunicationStateRequest& request)
{
    // Only the low eight bits carry the command: an id of 0x0101 is broadcast as command 0x01.
    const auto command = static_cast<Zub::NmtRequest::eNmtCmdId>(request.getId() & 0xFF);
    const int result = d->master->broadcastNMTRequest(command);
    if (result < 0)
        CANopenThrow::deviceAccess("Orx::CDeviceAccessException", result);
}

bool CParloCANopenBus::isConnected() const
{
    return d->connected;
}

const std::string& CParloCANopenBus::getBusTypeName() const
{
    return typeName();
}

const std::string& CParloCANopenBus::typeName()
{
    static const std::string name("Orx::CParloCANopenBus");
    return name;
}

void CParloCANopenBus::shutdown()
{
    // The environment that receives the events is about to go.
    d->stopForwardingEvents();
    // Takes the first entry afresh on each pass instead of iterating, because removeDevice runs
    // without the lock and may change the map, which would invalidate an iterator.
    for (;;) {
        IDeviceInterface* device = nullptr;
        unsigned char nodeId = 0;
        {
            Zub::CGuard guard(d->mapLock);
            if (d->nodeMap.empty())
                break;
            nodeId = d->nodeMap.begin()->first;
            device = d->nodeMap.begin()->second.device;
        }
        removeDevice(device);
        // An override that leaves the entry must not keep this loop going.
        Zub::CGuard guard(d->mapLock);
        const auto entry = d->nodeMap.find(nodeId);
        // The device is compared too, so that another device entered meanwhile under the same node
        // id is not erased by mistake.
        if (entry != d->nodeMap.end() && entry->second.device == device)
            d->nodeMap.erase(entry);
    }
    Zub::CGuard guard(d->mapLock);
    d->nodeMap.clear();
}

// Makes a node by its type name and keeps ownership in ownedNodes; the pointer returned is only
// borrowed and ends with destroyNetwork. A factory that yields null gives null here and nothing is
// stored.
Zub::CRemoteDevice* CParloCANopenBus::createCANopenDevice(std::string typeName, const pt::ptree& element)
{
    const std::shared_ptr<ICANopenDeviceFactory> factory = canopenNodeFactoryRegistry().get(typeName);
    ParloCANopenBusPrivate::OwnedNode owned;
    owned.node.reset(factory->createObject(element));
    Zub::CRemoteDevice* node = owned.node.get();
    if (node == nullptr)
        return nullptr;
    // Logical devices are taken over only when the node does not delete them itself; otherwise
    // they would be deleted twice.
    if (!factory->nodeOwnsLogicalDevices())
        for (int position = 0; position < node->numberOfLogicalDevices(); ++position)
            owned.logicalDevices.emplace_back(node->logicalDeviceAt(static_cast<unsigned char>(position)));
    Zub::CGuard guard(d->nodesLock);
    d->ownedNodes.push_back(std::move(owned));
    return node;
}

CLSSMaster* CParloCANopenBus::lssMaster() const
{
    return d->lssMaster.get();
}

Zub::CCANopenBus* CParloCANopenBus::canopenBus() const
{
    return d->master->Bus();
}

Zub::CCANopenMaster* CParloCANopenBus::canopenMaster() const
{
    return d->master.get();
}

// Returns a copy of the pointers made under the lock; it does not follow later changes of the map
// and owns none of the devices.
std::vector<Zub::CLogicalDevice*> CParloCANopenBus::logicalDevices() const
{
    Zub::CGuard guard(d->mapLock);
    std::vector<Zub::CLogicalDevice*> devices;
    devices.reserve(d->logicalDeviceMap.size());
    for (const auto& entry : d->logicalDeviceMap)
        devices.push_back(entry.first);
    return devices;
}

CParloCANopenBus* CParloCANopenBus::busForCANopenBus(const Zub::CCANopenBus* bus)
{
    // Compares addresses, one registered bus after the other; a stack bus that belongs to none of
    // them gives null.
    for (const auto& entry : NameServer.entries())
        if (entry.second->canopenBus() == bus)
            return entry.second;
    return nullptr;
}

// ---------------------------------------------------------------------------

ParloCANopenBusPrivate::ParloCANopenBusPrivate(CParloCANopenBus* bus, const std::string& name)
    : bus(bus), name(name)
{
}

ParloCANopenBusPrivate::~ParloCANopenBusPrivate() = default;

void ParloCANopenBusPrivate::destroyNetwork()
{
    // The wrapper points to an LSS master that the stack's master keeps, so it has to go before
    // the master does.
    lssMaster.reset();
    // Closes the network: no frame or stack event reaches a node after this.
    master.reset();
    std::vector<OwnedNode> nodes;
    {
        Zub::CGuard guard(nodesLock);
        // The list is swapped out under the lock and emptied outside it, so the destructors of
        // nodes and logical devices run without nodesLock held. A second call finds an empty list
        // and does nothing.
        nodes.swap(ownedNodes);
    }
    for (OwnedNode& owned : nodes) {
        // Each logical device leaves its node's list when it goes.
        owned.logicalDevices.clear();
        owned.node.reset();
    }
}

} // namespace Orx
