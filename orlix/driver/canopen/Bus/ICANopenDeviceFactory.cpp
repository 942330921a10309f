/*
 * Supplies what the node factories share: a logged creation step around their own
 * createObjectImpl, the default answer on who deletes logical devices, and the reading and range
 * check of the node id.
 */
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/RemoteDevice.h"

#include <log4cplus/loggingmacros.h>

namespace Orx {

namespace {
constexpr int FIRST_NODE_ID = 1;
constexpr int LAST_NODE_ID = 127;
} // namespace

ICANopenDeviceFactory::ICANopenDeviceFactory()
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), "CTOR ICANopenDeviceFactory");
}

ICANopenDeviceFactory::~ICANopenDeviceFactory()
{
    LOG4CPLUS_TRACE(ctorDtorLogger(), "DTOR ICANopenDeviceFactory ");
}

Zub::CRemoteDevice* ICANopenDeviceFactory::createObject(const boost::property_tree::ptree& element)
{
    // A null from the implementation is passed on without the log entry, so callers have to expect
    // it.
    Zub::CRemoteDevice* node = createObjectImpl(element);
    if (node != nullptr)
        LOG4CPLUS_INFO(cfgLogger(), "CANopen device created");
    return node;
}

bool ICANopenDeviceFactory::nodeOwnsLogicalDevices() const
{
    return false;
}

int ICANopenDeviceFactory::nodeIdFromProperties(const boost::property_tree::ptree& element)
{
    // A "NodeId" that is present but no number counts as absent here, so the attribute decides;
    // only that second read throws.
    const boost::optional<int> fromElement = element.get_optional<int>("NodeId");
    const int nodeId = fromElement ? *fromElement : element.get<int>("CANopenDevice.<xmlattr>.NodeId");
    // Cut to eight bits, 261 would address node 5 and 200 a slot the master
    // does not have.
    if (nodeId < FIRST_NODE_ID || nodeId > LAST_NODE_ID)
        CANopenThrow::configuration("NodeId " + std::to_string(nodeId) + " is no CANopen node id (1 to 127)");
    return nodeId;
}

} // namespace Orx
