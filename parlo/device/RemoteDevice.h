// One remote CANopen node as drivers see it: the remote node (SDO client, NMT,
// supervision) with up to eight logical devices, its process data image, its
// EMCY consumer and cached identity. Brings the node's communication into a
// known state when it joins the network and routes emergency messages and
// process-data changes to the logical device they concern.
#pragma once

#include "parlo/device/CfgWriter.h"
#include "parlo/device/RemoteNode.h"
#include "zub/Callback.h"
#include "zub/Sigslot.h"

#include <memory>

namespace Zub {

class CCANListener;
class CEmcyMsg;
class CIdentityObject;
class CLogicalDevice;
class CObjDicIndex;
class CProcessDataImage;
class CRemoteDevicePrivate;
class IRemoteDeviceRegistry;

class PARLO_EXPORT CRemoteDevice : public CRemoteNode, public ICfgWriter
{
public:
    static constexpr unsigned int MAX_LOGICAL_DEVICES = 8;
    typedef cb::Callback1<void, const CObjDicIndex&> ProcDataChangeCallback;

    explicit CRemoteDevice(unsigned char nodeId);
    // Leaves its registry (the master's table) and the bus with its own
    // listeners, their queued frames dropped; the logical devices belong to
    // whoever created them.
    ~CRemoteDevice() override;

    int readIdentity(CIdentityObject& identity) override;
    // Also moves the EMCY listener to 80h + the new id.
    void setNodeId(unsigned char nodeId) override;

protected:
    // Reads the logical devices' PDO configuration from the node, or writes
    // the host's one, as the PDO-mapping flag says.
    virtual int initPDOConfig();
    // Position of the logical device an EMCY concerns; the first one here.
    virtual int logicalDeviceIndexFromEmcyMsg(const CEmcyMsg& msg) const;

public:
    virtual void removeListenersFromBus();
    // On "CAN Event", for every EMCY of the node.
    virtual void handleEmcy(const CEmcyMsg& msg);
    // On "CAN Event", for every received process data object that changed.
    virtual void handleProcDataChange(unsigned short index, unsigned char subIndex);
    virtual int writeCfgToDevice(bool& changed);
    // Once per node when it joins the network: PDO configuration, the
    // logical devices' parameters, then the image filled by SDO.
    virtual int initCommParam();
    virtual bool isInitialized();
    virtual const char* getEmcyErrMsg(int code) const;
    // The code of the last EMCY the node sent, 0 while none came.
    virtual int getLastDevError(unsigned short& code);

    // Writes only when the node holds another value.
    int writeCfgEntryToDevice(CRemoteObjDicEntry& entry, bool& changed, bool byteOrder) override;

    // -28 when eight are registered, -22 for a null or registered device.
    int addLogicalDevice(CLogicalDevice* device);
    // Throws std::out_of_range beyond the registered devices.
    CLogicalDevice* logicalDeviceAt(unsigned char index) const;
    int numberOfLogicalDevices() const;
    bool hasLogicalDevices() const;

    int getDeviceType(unsigned int& deviceType);
    static unsigned short getDeviceProfile(unsigned int deviceType)
    {
        return static_cast<unsigned short>(deviceType & 0xFFFFu);
    }
    void setInitPdoMappingFromDev(bool fromDevice);
    void setProcDataChangeCallback(const ProcDataChangeCallback& callback);
    // Node state, EMCY and every logical device's TxPDOs, each unless filed.
    void registerListenersToBus();
    // The table the device is registered in, told when the device goes;
    // null when it is in none. Set by the registry.
    void setRegistry(IRemoteDeviceRegistry* registry);

    CProcessDataImage* processDataImage() const;
    // Serialises multi-step accesses of the drivers; recursive.
    void lockDeviceAccess() const;
    void unlockDeviceAccess() const;

    sigslot::signal1<const CEmcyMsg&, sigslot::multi_threaded_local> emcyReceived;

protected:
    // Files a listener on this node's bus unless it is filed there already.
    void registerListenerOnBus(CCANListener* listener);
    int initLogicalDevicesCommParam();
    int initLogicalDevicesPdoConfig();
    int setupLogicalDevicesPDOs();

private:
    friend class CLogicalDevice;
    // A logical device that goes before its node leaves the list; once this
    // returns, "CAN Event" no longer calls it from the node.
    void removeLogicalDevice(CLogicalDevice* device);

    std::unique_ptr<CRemoteDevicePrivate> d;
};

} // namespace Zub
