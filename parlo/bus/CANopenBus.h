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
#include <memory>

namespace Zub {

class CBootupListener;
class CListenerArchive;
class CMutex;
class CNodeIdListBitfield;
class CRemoteDevice;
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
    int connectToNetwork(eBaudRate rate);
    int close();
    bool isConnected() const;

    void setCANRxCallback(const MsgCallback& callback);
    void setCANTxCallback(const MsgCallback& callback);
    // Switches the hand-over of received frames to listeners; sending stays.
    void setMsgTxRxEnable(bool enable);
    std::uint64_t msecsSinceLastRx() const;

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
    // Has the frame handled by handler on "CAN Event".
    void processRxCANMsgAsynchronously(IAsyncEventHandler* handler, const CCANMsg& msg);
    // The oldest event of the application queue, without waiting.
    bool readStackEventQueue(CStackEventData& event);
    void setStackEventListener(IStackEventListener* listener);
    void setDeviceEventListener(IDeviceEventListener* listener);
    void handleProcDataChange(CRemoteDevice* device, unsigned short index, unsigned char subIndex);

    void getDetectedNodeIdList(CNodeIdListBitfield& list) const;

    // Guards the listener archive and the reception flag; recursive.
    CMutex& busMutex() const;

    sigslot::signal0<sigslot::multi_threaded_local> connected;
    sigslot::signal0<sigslot::multi_threaded_local> aboutToClose;

protected:
    // The common posting step of every notify operation.
    void notifyStackEvent(const CStackEventData& event);
    void setupBootupListener();
    void removeBootupListener();
    CBootupListener* bootupListener() const;
    INodeIdList* detectedNodeIdList() const;
    CListenerArchive& listenerArchive() const;

private:
    friend class CDispatchThread;
    friend class CStackEventThread;
    std::unique_ptr<CCANopenBusPrivate> d;
};

} // namespace Zub
