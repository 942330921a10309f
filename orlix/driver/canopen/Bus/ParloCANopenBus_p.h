// The private part of the CANopen bus: its master node, the nodes it made,
// the attachment maps and the stack-event listener of the master's bus.
//
// Locks, taken one at a time, never around calls into the master node or
// the drivers: `mapLock` guards the two attachment maps (the stack's event
// thread reads them while a device may leave); `nodesLock` guards the list
// of owned nodes; `eventGate` guards whether events still reach the
// environment, and is held while one is handed over, so none arrives after
// shutdown().
#pragma once

#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "parlo/bus/StackEvent.h"
#include "zub/Mutex.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zub {
class CCANMsg;
class CCANopenMaster;
class CRemoteDevice;
class CLogicalDevice;
} // namespace Zub

namespace Orx {

class CEvent;
class CLSSMaster;
class ICANopenDeviceInterface;
class IDeviceInterface;

class ParloCANopenBusPrivate : public Zub::IStackEventListener
{
public:
    struct NodeEntry
    {
        IDeviceInterface* device; // the first device attached for the node
        Zub::CRemoteDevice* node;
    };

    ParloCANopenBusPrivate(CParloCANopenBus* bus, const std::string& name);
    virtual ~ParloCANopenBusPrivate();

    // Stack events (on "CAN Event").
    void handleStackEvent(const Zub::CStackEventData& event) override;
    std::shared_ptr<CEvent> createCommStateEvent(const Zub::CStackEventData& event);
    std::shared_ptr<CEvent> createDeviceGuardingEvent(const Zub::CStackEventData& event);
    std::shared_ptr<CEvent> createEmergencyEvent(const Zub::CStackEventData& event);
    void forwardEvent(std::shared_ptr<CEvent>& event);
    void stopForwardingEvents();

    // CAN trace.
    void initCANLogger();
    void canMsgRxCallback(const Zub::CCANMsg& msg);
    void canMsgTxCallback(const Zub::CCANMsg& msg);

    // Attachment and initialisation.
    void attachDeviceToPrivateBus(Zub::CRemoteDevice& node);
    void initDevice(IDeviceInterface* device);
    bool isDeviceOnBus(ICANopenDeviceInterface* device);
    void verifyDevice(ICANopenDeviceInterface* device) const;
    std::map<unsigned char, NodeEntry> nodeMapSnapshot() const;
    IDeviceInterface* deviceOfLogicalDevice(Zub::CLogicalDevice* logicalDevice) const;

    // Deletes the master node, then the owned nodes with their logical devices.
    void destroyNetwork();

    CParloCANopenBus* bus;
    mutable Zub::CMutex mapLock;
    std::map<unsigned char, NodeEntry> nodeMap;
    std::map<Zub::CLogicalDevice*, IDeviceInterface*> logicalDeviceMap;
    boost::property_tree::ptree properties;
    std::string name;
    std::unique_ptr<Zub::CCANopenMaster> master;
    std::unique_ptr<CLSSMaster> lssMaster;
    std::atomic<bool> connected{false};
    std::atomic<bool> forceConnect{false};

    // A node made by createCANopenDevice, with the logical devices its
    // factory made for it unless the node keeps those itself.
    struct OwnedNode
    {
        std::unique_ptr<Zub::CRemoteDevice> node;
        std::vector<std::unique_ptr<Zub::CLogicalDevice>> logicalDevices;
    };
    mutable Zub::CMutex nodesLock;
    std::vector<OwnedNode> ownedNodes;

    Zub::CMutex eventGate;
    bool forwarding = true;
};

} // namespace Orx
