// The master node of one CANopen network: a complete local node with node id
// 127 that owns the network's bus and CAN controller, brings the network up
// and down, broadcasts NMT commands, produces SYNC, keeps the table of the
// remote devices on the network, owns the LSS master, scans the network and
// initialises the communication parameters of the registered devices.
//
// The master's own operations take no lock: configuration, connect,
// disconnect, NMT broadcasts and device registration run in its owner's
// thread. The "Device Thread" runs the node's process cycle while the bus is
// connected; closing the bus stops it, and connect starts it again, as does
// the bus's reopening after a bit-rate change when it ran before (the LSS
// master's selectBaudRate), which also puts the new rate into 2001h.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/device/NmtState.h"
#include "parlo/slave/SlaveDevice.h"

namespace Zub {

class CCANopenBus;
class CCANopenMasterPrivate;
class CLSSMaster;
class CNetworkScanList;
class CRemoteDevice;
class ICANController;
class INetworkScanEventHandler;
class INodeIdList;

class PARLO_EXPORT CCANopenMaster : public CSlaveDevice
{
public:
    static constexpr int DEFAULT_MASTER_NODE_ID = 127;

    // Takes the bus (a new one when none is given) and the controller, which
    // it hands to the bus; both are deleted with the master.
    explicit CCANopenMaster(CCANopenBus* bus = nullptr, ICANController* controller = nullptr);
    ~CCANopenMaster() override;

    // Opens the bus at the bit rate (kept in 2001h), attaches the node,
    // starts its "Device Thread" and, with the flag, puts every node into
    // PRE-OPERATIONAL. -16 when the bus runs already.
    virtual int connect(eBaudRate rate, bool preOperational);
    // Stops SYNC and the heartbeat and closes the bus; devices stay registered.
    virtual int disconnect();

    // The NMT frame to all nodes, then the registered devices and the
    // master's own NMT slave follow it.
    int broadcastNMTRequest(NmtRequest::eNmtCmdId command);

    // A SYNC producer already running is replaced.
    void enableSync(unsigned int periodMs);
    void disableSync();

    // Files the device on the bus under its node id. With the flag, its
    // communication parameters and guarding are set up first; it is
    // registered whatever they return. -513 for a node id above 127.
    int addDevice(CRemoteDevice& device, bool initialize);
    // Takes the device and its listeners off the bus and out of the
    // registered nodes, when it is the one filed under its id on this bus.
    void removeDevice(CRemoteDevice& device);
    virtual int removeAllDevices();
    // Null for a free slot and for ids above 127.
    CRemoteDevice* getDevice(unsigned char nodeId) const;

    // -19 for an id without a device; -513 above 127.
    virtual int initCommParamFromNetwork(unsigned char nodeId);
    // Every registered node in ascending order, stopping at the first failure.
    virtual int initCommParamFromNetwork();

    // Node ids 0 to 127 into a cleared scan list, 20 ms per node.
    virtual int scanNetwork(INetworkScanEventHandler* handler);

    CCANopenBus* Bus() const;
    CLSSMaster* LSSMaster() const;
    INodeIdList* registeredNodes() const;
    const CNetworkScanList* getRemoteDevList() const;

protected:
    // The first part of the destruction: SYNC, heartbeat, bus and device
    // thread stopped. A subclass calls it first in its own destructor, as
    // those threads call the node's virtual operations. Runs once.
    void shutDownNetwork();

private:
    CCANopenMasterPrivate* masterData() const;
    // SYNC and heartbeat stopped, the bus closed, the threads given time.
    int closeNetwork();
};

} // namespace Zub
