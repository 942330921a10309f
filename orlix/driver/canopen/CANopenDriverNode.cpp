/*
 * Collects what a driver factory needs before it can build its driver: name, node type, bus and
 * logical device 0 of the node. The result then goes to profile, which checks the class, and to
 * attach, which adds the driver to the same bus.
 */
#include "orlix/driver/canopen/CANopenDriverNode_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/RemoteDevice.h"

#include <boost/property_tree/ptree.hpp>

namespace Orx {
namespace CANopenDriverNode {

CCANopenDriverNode make(const boost::property_tree::ptree& element)
{
    CCANopenDriverNode node;
    node.name = IDeviceFactory::deviceNameFromProperties(element);
    node.nodeType = element.get<std::string>("CANopenDevice");
    const std::string busName = element.get<std::string>("Bus");
    try {
        // Only the wrong bus class is turned into a configuration error naming the device; other
        // exceptions of the lookup pass through unchanged.
        node.bus = CEnvironment::getInstance()->getBus<CParloCANopenBus>(busName);
    } catch (const CBadCastException&) {
        CANopenThrow::configuration("Device " + node.name + ": bus " + busName + " is no " +
                                    CParloCANopenBus::typeName());
    }
    // Drivers of one node share it: the first one has the bus make it.
    const auto nodeId = static_cast<unsigned char>(ICANopenDeviceFactory::nodeIdFromProperties(element));
    // A node already on the bus is taken as it is: this element's node type is then not compared
    // with it and serves only for error texts.
    Zub::CRemoteDevice* remote = node.bus->isNodeIdOnBus(nodeId) ? node.bus->remoteDeviceByNodeId(nodeId)
                                                                  : node.bus->createCANopenDevice(node.nodeType, element);
    // A null here is no error yet. The cast in profile yields null for it too, so it ends in
    // throwWrongNodeType.
    node.logicalDevice = remote != nullptr ? remote->logicalDeviceAt(0) : nullptr;
    return node;
}

void throwWrongNodeType(const CCANopenDriverNode& node, const char* expectedClass)
{
    CANopenThrow::configuration("Device " + node.name + ": CANopenDevice " + node.nodeType + " is no " +
                                expectedClass);
}

} // namespace CANopenDriverNode
} // namespace Orx
