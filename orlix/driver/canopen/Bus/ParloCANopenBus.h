// The CANopen bus of the device model: one CANopen network with its own
// master node (node id 127) on the configured CAN controller. Drivers have
// their nodes made here (createCANopenDevice), attach to the bus (addDevice),
// and connect() brings the network up and initialises every attached node.
// Stack events of the network become events of the environment.
//
// The bus owns its master node, the nodes it made and their logical devices;
// drivers hold the bus through its shared pointer, so those outlive them.
// Configuration, connect, disconnect and shutdown run in one caller thread;
// the stack's event thread reads the attachment maps under their lock.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IBus.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Zub {
class CCANopenBus;
class CCANopenMaster;
class CLogicalDevice;
class CRemoteDevice;
} // namespace Zub

namespace Orx {

class CLSSMaster;
class ParloCANopenBusPrivate;

class ORLIX_CANOPEN_EXPORT CParloCANopenBus : public IBus, public CNameServerRegistrator<CParloCANopenBus*>
{
public:
    // Every bus, under its "BusName".
    static CNameServer<CParloCANopenBus*> NameServer;

    // From the bus element: "BusName" (required) and the optional
    // "CANController" element whose "<xmlattr>.Type" names a factory of the
    // environment's CAN-controller registry.
    explicit CParloCANopenBus(const boost::property_tree::ptree& busElement);
    // A bus on the platform's default controller.
    explicit CParloCANopenBus(const std::string& busName);
    // The master node goes first (it closes the network), then the nodes
    // made here, each after its logical devices.
    ~CParloCANopenBus() override;

    const std::string& getName() const override;
    // Takes CANopen drivers only; others get CConfigurationException.
    void addDevice(IDeviceInterface* device) override;
    void removeDevice(IDeviceInterface* device) override;
    void setProperties(const boost::property_tree::ptree& busElement) override;
    void init() override;
    // Without attached devices (and no "ForceConnect") nothing happens.
    void connect() override;
    void disconnect() override;
    // Broadcasts the request's id as NMT command.
    void requestCommunicationStateChange(const CCommunicationStateRequest& request) override;
    bool isConnected() const override;
    const std::string& getBusTypeName() const override;
    // Removes every device; events of the network are no longer forwarded.
    void shutdown() override;

    bool isNodeIdOnBus(unsigned char nodeId) const;
    // Null for an id that no attached device uses.
    Zub::CRemoteDevice* remoteDeviceByNodeId(unsigned char nodeId) const;
    // A new node of the named type for the device element, kept by the bus.
    // CConfigurationException for an unknown type or a node id outside 1-127.
    Zub::CRemoteDevice* createCANopenDevice(std::string typeName, const boost::property_tree::ptree& element);
    // Forgets a device that goes away without being removed: its entries
    // leave the maps, and a node whose first device it was leaves the master.
    void forgetDevice(IDeviceInterface* device);

    CLSSMaster* lssMaster() const;
    Zub::CCANopenBus* canopenBus() const;
    Zub::CCANopenMaster* canopenMaster() const;
    // The attached logical devices, in address order.
    std::vector<Zub::CLogicalDevice*> logicalDevices() const;

    // The bus whose master runs on the given stack bus; null when none does.
    static CParloCANopenBus* busForCANopenBus(const Zub::CCANopenBus* bus);
    // "Orx::CParloCANopenBus".
    static const std::string& typeName();

private:
    friend class ParloCANopenBusPrivate;
    std::unique_ptr<ParloCANopenBusPrivate> d;
};

} // namespace Orx
