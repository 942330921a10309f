// A complete CiA 301 node run by the PC: SDO server with its dictionary, NMT
// slave, heartbeat producer, error handler with emergency messages and LED
// indicator, all driven from one process cycle on the "Device Thread" or in
// the caller's thread. Base of the master node and the profile slaves.
//
// Locks (see LocalObjDictionary.h for the whole order): the dictionary's data
// mutex, then this node's data-access mutex. The node never takes the
// dictionary's mutex while it holds its own. Destruction stops the device
// thread and every timer before any part goes; a node of a derived class is
// stopped first (stopProcessing(), stopHeartbeat()), as the thread and the
// heartbeat call its overrides. The node leaves the bus it is filed on, with
// its NMT slave and RxPDOs, when it goes.
#pragma once

#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/parlo_export.h"
#include "parlo/sdo/SDOServer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zub {

class CCANMsg;
class CHeartbeatProducer;
class CLedIndicator;
class CNmtSlave;
class CSlaveDevicePrivate;
class CSlaveRxPDO;
class CSlaveTxPDO;

class PARLO_EXPORT CSlaveDevice : public CSDOServer
{
public:
    enum eProcessingThread { CALLING_THREAD = 0, DEVICE_THREAD = 1 };

    explicit CSlaveDevice(unsigned char nodeId);
    ~CSlaveDevice() override;

    unsigned char getNodeId() const;
    unsigned char getNmtState() const;
    bool isNmtState(unsigned char state) const;

    CNmtSlave* NMTSlave() const;
    CSlaveErrorHandler* errorHandler() const;
    CLedIndicator* LEDIndicator() const;
    CHeartbeatProducer* heartbeatProducer() const;
    // The local PDOs 0 to 3; null until the node has PDOs, and for 4 or more.
    CSlaveRxPDO* RxPDO(unsigned int number) const;
    CSlaveTxPDO* TxPDO(unsigned int number) const;

    void lockDataAccess() const;
    void unlockDataAccess() const;

    void setHeartbeatTimeMsecs(std::uint16_t ms);
    void setProcessCycleTime(std::uint32_t ms);
    std::uint32_t processCycleTime() const;
    std::string H100A_manufacturerSoftwareVersion() const;

    // A negative result becomes the error, with the result's magnitude as
    // manufacturer field.
    void reportErrorResult(int result, std::uint16_t errorCode, eErrRegBit bit);
    // From then on the node only runs its LED logic: once this returns, its
    // NMT state no longer changes, also in a cycle under way, and it sends
    // no boot-up that was not on its way yet (a reset communication whose
    // slot reports the error sends none).
    void reportFatalError(int result);

    // 1 (DEVICE_THREAD): starts the "Device Thread" unless it runs; any
    // other value runs the cycle in the calling thread and never returns.
    void startProcessing(eProcessingThread where);
    // Stops the device thread and waits for it. From the device thread
    // itself (processApplication(), say) only asks it to stop and returns
    // -35: the thread ends once the cycle returns.
    int stopProcessing();
    bool isProcessing() const;

    // Makes the node's own bus usable: the node listens on it, and a default
    // controller named deviceName is set (the bus opens it at the first
    // application reset). -95 when no controller can be created.
    int createAndSetupBusObject(const std::string& deviceName);
    // Attaches the node's listeners (NMT slave, RxPDOs) to the bus and
    // follows its closing; null (the node taken off its bus) or another bus
    // takes them off the bus they were filed on.
    void setBus(CCANopenBus* bus) override;

    // Sends only through an open controller; send errors become errors
    // 8110h (queue full) or 8100h of the error handler.
    int writeCANMsg(const CCANMsg& frame) override;
    // The CAN controller's state bits, 0 without a bus or controller.
    virtual unsigned int controllerState() const;
    // The node's bus has a controller and it is open.
    virtual bool isControllerOpen() const;

    virtual void init();
    // One process cycle.
    virtual int process();
    virtual int processApplication();
    virtual int processTPDOs();
    virtual void reportErrorOccurred(std::uint16_t errorCode, eErrRegBit bit, std::uint64_t manufacturerField);

    // Frames that bypass writeCANMsg (emergency messages): a refusal raises
    // no further error.
    virtual int writeMsgToBus(const CCANMsg& frame);

    CSlaveDevicePrivate* d_func() { return d.get(); }
    const CSlaveDevicePrivate* d_func() const { return d.get(); }

protected:
    CSlaveDevice(std::unique_ptr<CSlaveDevicePrivate> d, unsigned char nodeId);

    // SDO is served in pre-operational and operational only: a stopped node
    // stays silent until a start or enter-pre-operational command.
    bool isSdoAvailable() const override;

    virtual int resetApplication();
    virtual int resetComm();
    void startHeartbeat();
    void stopHeartbeat();

private:
    friend class CSlaveDevicePrivate;
    void setUp();

    std::unique_ptr<CSlaveDevicePrivate> d;
};

// Holds the node's data-access mutex for its lifetime (nothing for null).
class PARLO_EXPORT CSlaveDeviceAccessGuard
{
public:
    explicit CSlaveDeviceAccessGuard(const CSlaveDevice* node);
    ~CSlaveDeviceAccessGuard();
    CSlaveDeviceAccessGuard(const CSlaveDeviceAccessGuard&) = delete;
    CSlaveDeviceAccessGuard& operator=(const CSlaveDeviceAccessGuard&) = delete;

private:
    const CSlaveDevice* m_node;
};

} // namespace Zub
