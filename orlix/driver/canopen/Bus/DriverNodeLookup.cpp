/*
 * Resolves a driver's configuration element to the stack's logical device it will work on. The
 * constructor checks the preset entries and PDOs; logicalDevice then finds the bus, shares or
 * creates the node and picks the logical device from it. A bus of another kind, a missing logical
 * device or a wrong class ends in refuse, which throws with the device name, node type and
 * expected class.
 */
#include "orlix/driver/canopen/Bus/DriverNodeLookup.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/BusRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/Bus/PdoConfiguration.h"
#include "orlix/driver/canopen/Bus/PreconfiguredObjDicEntry.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/RemoteDevice.h"

#include <stdexcept>
#include <utility>

namespace Orx {

// The element is kept by reference and read again by each look-up, so the caller's tree must
// outlive this object.
CDriverNodeLookup::CDriverNodeLookup(const boost::property_tree::ptree& element, std::string deviceName,
                                     std::string expectedClass)
    : m_element(element)
    , m_deviceName(std::move(deviceName))
    , m_expectedClass(std::move(expectedClass))
{
    // Written or built only when the device connects; a wrong entry or PDO
    // is refused now, while the configuration is read, before anything is
    // built or connects.
    checkPreconfiguredObjDictEntries(m_element);
    checkPdoConfiguration(m_element);
}

CParloCANopenBus* CDriverNodeLookup::bus() const
{
    const std::string busName = m_element.get<std::string>("Bus");
    std::shared_ptr<IBus> bus = CEnvironment::getInstance()->busRegistry().get(busName);
    // The cast gives null both for a null pointer and for a bus of another kind, so one test
    // refuses both.
    auto* canopenBus = dynamic_cast<CParloCANopenBus*>(bus.get());
    if (canopenBus == nullptr)
        refuse("bus " + busName + " is no CANopen bus");
    return canopenBus;
}

Zub::CLogicalDevice* CDriverNodeLookup::logicalDevice(eNodeSharing sharing) const
{
    // A drive with a node of its own is always its first logical device.
    const unsigned char index = sharing == SHARE_NODE ? logicalDeviceIndex() : 0;
    // Noted before the look-up so that refuseClass, called after a failed cast, can name the
    // index.
    m_index = index;
    CParloCANopenBus* canopenBus = bus();
    const auto nodeId = static_cast<unsigned char>(ICANopenDeviceFactory::nodeIdFromProperties(m_element));
    // Only SHARE_NODE may reuse a node: the first axis of a module has it made, and a later axis
    // with the same node id gets that node once it is on the bus.
    Zub::CRemoteDevice* node = (sharing == SHARE_NODE && canopenBus->isNodeIdOnBus(nodeId))
                                   ? canopenBus->remoteDeviceByNodeId(nodeId)
                                   : canopenBus->createCANopenDevice(m_element.get<std::string>("CANopenDevice"),
                                                                     m_element);
    Zub::CLogicalDevice* device = nullptr;
    try {
        device = node->logicalDeviceAt(index);
    } catch (const std::out_of_range&) {
        // The stack keeps only the logical devices the node has.
    }
    if (device == nullptr)
        refuse("the node has no logical device " + std::to_string(index));
    return device;
}

unsigned char CDriverNodeLookup::logicalDeviceIndex() const
{
    return static_cast<unsigned char>(m_element.get<int>("LogicalDevice", 0));
}

void CDriverNodeLookup::refuseClass() const
{
    refuse("logical device " + std::to_string(m_index) + " is of another class");
}

void CDriverNodeLookup::refuse(const std::string& why) const
{
    // The empty default keeps a missing key from throwing here and hiding the real reason.
    const std::string nodeType = m_element.get<std::string>("CANopenDevice", "");
    CANopenThrow::configuration("Device " + m_deviceName + " (CANopenDevice \"" + nodeType + "\"): " + why +
                                ", expected " + m_expectedClass);
}

} // namespace Orx
