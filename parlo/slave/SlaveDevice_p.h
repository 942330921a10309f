// Private part of the local node; profile slaves derive theirs from it.
#pragma once

#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/CANController.h"
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/slave/HeartbeatProducer.h"
#include "parlo/slave/LedIndicator.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/Mutex.h"
#include "zub/Sigslot.h"
#include "zub/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zub {

class CSlaveDevicePrivate;

class PARLO_EXPORT CSlaveDeviceThread : public CThread
{
public:
    explicit CSlaveDeviceThread(CSlaveDevicePrivate* d) : CThread("Device Thread", 3), m_d(d) {}
    void run() override;

private:
    CSlaveDevicePrivate* m_d;
};

class PARLO_EXPORT CSlaveDevicePrivate : public sigslot::has_slots<>
{
public:
    explicit CSlaveDevicePrivate(std::uint32_t deviceTypeHigh = 0) : deviceType(deviceTypeHigh << 16) {}
    ~CSlaveDevicePrivate() override = default;

    virtual void onNodeStateEntered(unsigned short state);
    void busClosing() { onBusClosing(); }
    // Stops the device thread (up to 1000 ms); whether it ended. On the
    // device thread itself only asks it to stop.
    virtual bool onBusClosing();
    // Takes the NMT slave and the RxPDOs off the followed bus and stops
    // following it.
    void leaveFollowedBus();
    bool isDeviceThread() const { return thread && thread->getId() == CThread::currentThreadId(); }

    CSlaveDevice* q = nullptr;
    mutable CMutex dataMutex;
    std::unique_ptr<CSlaveDeviceThread> thread;
    std::uint8_t nodeId = 0;
    std::uint32_t deviceType = 0;
    std::uint32_t vendorId = 0;
    std::uint32_t productCode = 0;
    std::uint32_t revisionNumber = 0;
    std::uint32_t serialNumber = 0;
    std::uint16_t bitRate = 1000;
    std::string softwareVersion;
    std::unique_ptr<CNmtSlave> nmtSlave;
    std::unique_ptr<CHeartbeatProducer> heartbeat;
    std::vector<std::unique_ptr<CSlaveRxPDO>> rxPdos;
    std::vector<std::unique_ptr<CSlaveTxPDO>> txPdos;
    std::unique_ptr<CSlaveErrorHandler> errorHandler;
    std::atomic<std::uint32_t> cycleTimeMs{100};
    std::unique_ptr<CLedIndicator> led;
    // The controller that createAndSetupBusObject made; the bus never owns it.
    std::unique_ptr<ICANController> privateController;
    std::unique_ptr<CCANopenBus> privateBus;
    // The bus the NMT slave and the RxPDOs are filed on, whose closing the
    // node follows.
    CCANopenBus* followedBus = nullptr;
    std::uint32_t applicationValues[16] = {};
};

} // namespace Zub
