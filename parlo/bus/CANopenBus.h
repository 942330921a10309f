// The hub of the CANopen stack on one CAN network: holds the controller,
// files protocol listeners by CAN identifier, writes frames and, while
// connected, runs "CAN Dispatch" (received frames to listeners) and
// "CAN Event" (stack events to their handlers).
#pragma once

#include "parlo/bus/CANBus.h"
#include "parlo/bus/StackEvent.h"
#include "parlo/common/CANopenData.h"
#include "parlo/common/GuardEvent.h"
#include "zub/Callback.h"
#include "zub/Sigslot.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Zub {

class CBootupListener;
class CEmcyMsg;
class CListenerArchive;
class CMutex;
class CNetworkScanList;
class CNodeIdListBitfield;
class CRemoteDevice;
class CRemoteObjDicEntry;
class CSDOClient;
class INetworkScanEventHandler;
class IProgressMsgListener;
class IDeviceEventListener;
class INodeIdList;
class CCANopenBusPrivate;

// Which bus-wide SDO time-out a transfer uses; every value but 1 selects the
// pre-operational one.
enum eSdoTransferTimoutId { SDO_TIMEOUT_PREOP = 0, SDO_TIMEOUT_DEFAULT = 1 };

class PARLO_EXPORT CCANopenBus : public ICANBus
{
public:
    typedef cb::Callback1<void, const CCANMsg&> MsgCallback;

    CCANopenBus();
    // Closes a connected bus; a controller set by the user is not destroyed.
    ~CCANopenBus() override;

    CCANopenBus(const CCANopenBus&) = delete;
    CCANopenBus& operator=(const CCANopenBus&) = delete;

    void setController(ICANController* controller) override;
    ICANController* CANController() const override;
    // -819 while not connected; a run of identical errors is reported once.
    int writeMsg(const CCANMsg& msg) override;
    // count frames in order, as writeMsg each would send them, handed to the
    // controller in one call (ICANController::writeCANMessages); stops at the
    // first failure, reported as writeMsg reports it, or when giveUp holds.
    // written: how many frames were sent.
    int writeMsgs(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                  const std::function<bool()>& giveUp = std::function<bool()>());
    // Runs on "CAN Dispatch": the listener under the frame's identifier, then
    // the receive callback outside the bus mutex.
    void notifyRecvMsg(const CCANMsg& msg) override;
    // Returns the listener displaced from the identifier's slot.
    CCANListener* addListener(CCANListener& listener) override;
    void removeListener(CCANListener& listener) override;
    void notifyDllEvent(unsigned int code) override;
    void notifyErrEvent(int code) override;

protected:
    // Passes the event to the stack-event listener, when one is set.
    virtual void handleStackEvent(const CStackEventData& event);

public:
    // Object-dictionary access of a remote node by node id: on the node's own
    // SDO client when one is filed here (with the given time-out for the
    // transfer), else on a short-lived client. Arguments: node id, time-out
    // (bus-wide id or milliseconds), buffer, its size, index, sub-index, and
    // whether to convert the byte order.
    virtual int readObjDicEntry(unsigned char nodeId, eSdoTransferTimoutId timeoutId, void* data,
                                unsigned short size, unsigned short index, unsigned char subIndex, bool byteOrder);
    virtual int readObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, void* data, unsigned short size,
                                unsigned short index, unsigned char subIndex, bool byteOrder);
    virtual int writeObjDicEntry(unsigned char nodeId, eSdoTransferTimoutId timeoutId, const void* data,
                                 unsigned short size, unsigned short index, unsigned char subIndex, bool byteOrder);
    virtual int writeObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, const void* data,
                                 unsigned short size, unsigned short index, unsigned char subIndex, bool byteOrder);
    int readObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, CRemoteObjDicEntry& entry, bool byteOrder);
    int writeObjDicEntry(unsigned char nodeId, unsigned int timeoutMs, CRemoteObjDicEntry& entry, bool byteOrder);

    // Network scans: the device type of each node id by SDO; absent nodes
    // (SDO time-out) are no error. Ids of 128 and more are not scanned.
    int scanNetwork(CNetworkScanList& list, INetworkScanEventHandler* handler, unsigned char firstId,
                    unsigned char lastId, unsigned int timeoutMs);
    int scanNetwork(CNetworkScanList& list, INetworkScanEventHandler* handler, INodeIdList* nodes,
                    unsigned int timeoutMs);
    // Asks every id from firstId up to endId (not included) at once.
    int scanNetworkFast(CNetworkScanList& list, INetworkScanEventHandler* handler, unsigned char firstId,
                        unsigned char endId, unsigned int timeoutMs);
    int scanSingleDev(CSDOClient& client, CNetworkScanList& list, bool& found);
    // Boot-up detection: an NMT reset broadcast, then the boot-up ids that
    // come in within the waiting time.
    int initDeviceDetection(bool commReset, bool nodeReset, IProgressMsgListener* progress);
    void detectBootupDevices(bool nodeReset, unsigned int waitMs, IProgressMsgListener* progress);
    int bootupAndDetectDevices(CNetworkScanList& list, INetworkScanEventHandler* handler,
                               IProgressMsgListener* progress, bool nodeReset, unsigned int waitMs,
                               unsigned int sdoTimeoutMs);

public:
    // What close() returns when called from one of the bus's own threads (a
    // frame listener, the receive callback or a stack-event handler): the bus
    // is closed, and that thread ends once the call returns into it.
    static constexpr int CLOSE_PENDING = 1;

    // A new connection: boot-up reporting starts off (see setBootupReporting).
    int connectToNetwork(eBaudRate rate);
    // The first step of a bit-rate change: closes the bus as close() does,
    // but its connection goes on, closed, for reconnectToNetwork. So does a
    // connection that an earlier change closed and could not open again.
    int closeForBitRateChange();
    // The second step: the connection that closeForBitRateChange kept, open
    // again at rate. Its nodes keep what their owner configured, so boot-up
    // reporting stays as it was, and bitRateChanged is emitted. A failed
    // opening keeps the connection for the next change. Without such a
    // connection (the bus never connected, or close() came since) a new
    // one, as connectToNetwork.
    int reconnectToNetwork(eBaudRate rate);
    // Stops and waits for both threads, then closes the controller; never
    // waits for the thread it is called from (see CLOSE_PENDING). Ends the
    // connection, also one that a bit-rate change left closed.
    int close();
    bool isConnected() const;

    // Return once a call of the callback replaced has ended. A callback must
    // not take the bus mutex nor wait for a thread that sets it.
    void setCANRxCallback(const MsgCallback& callback);
    void setCANTxCallback(const MsgCallback& callback);
    // Switches the hand-over of received frames to listeners; sending stays.
    void setMsgTxRxEnable(bool enable);
    std::uint64_t msecsSinceLastRx() const;
    // The millisecond clock (CPollingTimer::getMilliSec) when the last frame
    // came in. A listener called for a frame reads that frame's: the bus
    // takes the time just before it hands the frame on, under the same lock.
    std::uint64_t lastRxMilliSec() const;

    CCANListener* removeListener(unsigned int canId);
    CCANListener* setListener(CCANListener* listener, unsigned int canId);
    int changeListenerCanId(CCANListener* listener, unsigned int oldCanId);
    bool isListenerRegistered(const CCANListener* listener) const;
    CCANListener* listener(unsigned int canId) const;
    void removeAllListeners();
    void enableCANRxFilterSupport(bool enable);
    int updateRxFilters();

    unsigned int sdoTransferTimeout(eSdoTransferTimoutId id) const;
    void setSdoTransferTimeout(eSdoTransferTimoutId id, unsigned int ms);

    void notifyGuardEvent(unsigned char nodeId, eGuardEvent event);
    // A boot-up message of a remote node the master supervises: while boot-up
    // reporting is on, an NMT event with the node id and
    // NMT_EVENT_INITIALISING. The node came back with its default
    // configuration. Called on "CAN Dispatch".
    void notifyBootup(unsigned char nodeId);
    // Off at every new connection: the owner switches it on once it has
    // configured its nodes, as boot-ups before are expected; a bit-rate
    // change (reconnectToNetwork) keeps it. The switch and the check
    // both take the bus mutex, which "CAN Dispatch" holds while it hands a
    // frame on, so a boot-up is reported exactly when its frame is handed on
    // after the switch.
    void setBootupReporting(bool on);
    bool isBootupReporting() const;
    // An emergency message a remote device received.
    void notifyEmcyEvent(CRemoteDevice* device, const CEmcyMsg& msg);
    // Has the frame handled by handler on "CAN Event".
    void processRxCANMsgAsynchronously(IAsyncEventHandler* handler, const CCANMsg& msg);
    // Drops the frames queued for handler and returns once "CAN Event" is not
    // inside it, so that the handler may go; at once when "CAN Event" itself
    // calls it. Not for a frame listener: "CAN Dispatch" holds the bus mutex
    // that a handler may need.
    void removeAsyncEvents(const IAsyncEventHandler* handler);
    // The oldest event of the application queue, without waiting.
    bool readStackEventQueue(CStackEventData& event);
    // Replacing or removing a listener waits for a delivery to it in
    // progress, so that the old listener may go once this returns; a
    // listener may take itself off from its own handler. Called from a
    // frame listener, from the receive or send callback, or holding
    // busMutex(), it does not wait, as the delivery may need what the caller
    // holds (that lock, or "CAN Dispatch", which close() waits for): the old
    // listener may then still be inside its handler and must stay until the
    // bus has closed.
    void setStackEventListener(IStackEventListener* listener);
    void setDeviceEventListener(IDeviceEventListener* listener);
    void handleProcDataChange(CRemoteDevice* device, unsigned short index, unsigned char subIndex);

    void getDetectedNodeIdList(CNodeIdListBitfield& list) const;

    // Guards the listener archive and the reception flag; recursive.
    CMutex& busMutex() const;

    sigslot::signal0<sigslot::multi_threaded_local> connected;
    sigslot::signal0<sigslot::multi_threaded_local> aboutToClose;
    // After connected, when reconnectToNetwork opened a bit-rate change's
    // connection again at the rate: what its owner ran before the closing
    // may run again. On the thread that changed the rate.
    sigslot::signal1<eBaudRate, sigslot::multi_threaded_local> bitRateChanged;

protected:
    // The common posting step of every notify operation.
    void notifyStackEvent(const CStackEventData& event);
    void setupBootupListener();
    void removeBootupListener();
    CBootupListener* bootupListener() const;
    INodeIdList* detectedNodeIdList() const;
    CListenerArchive& listenerArchive() const;

private:
    // Opens the controller (the default list's first that opens, without
    // one set) and starts both threads, on a bus that is not connected; a
    // new connection starts with boot-up reporting off.
    int openNetwork(eBaudRate rate, bool newConnection);
    // After a write of frames: reports a failure once per run of identical
    // results and calls the transmit callback with each frame sent.
    void noteWritten(const CCANMsg* msgs, unsigned int written, int result);

    friend class CDispatchThread;
    friend class CStackEventThread;
    std::unique_ptr<CCANopenBusPrivate> d;
};

} // namespace Zub
