/*
 * Holds the state that CAN drivers share and wraps their raw read and write calls with it.
 * Outgoing frames go to writeMsg or a burst writer, and accepted ones may be copied into a queue
 * that readCANEvent empties before it asks the driver. Filter changes go to the device hook first
 * and are then recorded in a set. Time-outs and switches are atomic because other threads read
 * them while their owner changes them.
 */
#include "parlo/controller/CANController.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/controller/CANBurstWriter.h"
#include "parlo/controller/ixxat_vci2/Vci2CanController.h"
#include "parlo/controller/ixxat_vci3/Vci3CanController.h"
#include "parlo/controller/systec_usbcan/SystecUsbCanController.h"
#include "zub/BoundedQueue.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"

#include <atomic>

namespace Zub {

class ICANControllerPrivate
{
public:
    ICANBus* bus = nullptr;
    CBoundedQueue<CCANMsg> selfRxQueue{128};
    // Switched by its owner while the dispatch thread reads.
    std::atomic<bool> selfReception{false};
    // Set by the bus's owner while the dispatch and sending threads run.
    std::atomic<unsigned int> readTimeout{100};
    std::atomic<unsigned int> writeTimeout{500};
    unsigned int state = 0;
    std::string deviceName;
    std::set<unsigned int> rxFilterIds;
    std::atomic<bool> open{false};
    std::atomic<bool> rxDisabled{false};

    // Copies of the sent frames that ask for self-reception, when that mode is on.
    void keepForSelfReception(const CCANMsg* msgs, unsigned int count)
    {
        if (!selfReception.load(std::memory_order_relaxed))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            if (!msgs[i].isSelfReceptionFlagSet())
                continue;
            PARLO_TRACE_IF(StackDiag::TRACE_FRAMES, "m_SelfRxMessagQueue->write() ID %x", msgs[i].getID());
            // The result is not looked at, so a copy that finds no place never turns a successful
            // send into a failure.
            selfRxQueue.store(msgs[i], 0);
        }
    }
};

ICANController::ICANController() : d(new ICANControllerPrivate)
{
}

ICANController::~ICANController() = default;

// Default hook for drivers without a hardware filter: it succeeds, so the identifier is still
// recorded in rxFilterIds.
int ICANController::addDeviceRxFilterID(unsigned int)
{
    return 0;
}

int ICANController::removeDeviceRxFilterID(unsigned int)
{
    return 0;
}

void ICANController::setBus(ICANBus* bus)
{
    PARLO_CHECK(bus != nullptr, "pBus");
    d->bus = bus;
}

int ICANController::setTimeouts(unsigned int readMs, unsigned int writeMs)
{
    d->readTimeout = readMs;
    d->writeTimeout = writeMs;
    return 0;
}

int ICANController::getTimeouts(unsigned int& readMs, unsigned int& writeMs)
{
    readMs = d->readTimeout;
    writeMs = d->writeTimeout;
    return 0;
}

int ICANController::readCANEvent(CCANMsg& msg, unsigned int* devErrData)
{
    // Queued copies of own frames come before the hardware and are delivered even while reception
    // is disabled.
    if (d->selfReception.load(std::memory_order_relaxed) && d->selfRxQueue.take(msg, 0))
        return 0;
    if (!d->rxDisabled.load(std::memory_order_relaxed))
        return readEvent(msg, devErrData);
    // Paced, so a caller looping over the reads neither spins nor sees an error.
    CThread::sleep(1);
    return -ZUB_ERR_CAN_RX_EMPTY;
}

void ICANController::setAppData(void*)
{
}

void ICANController::setInitMsgListener(IProgressMsgListener*)
{
}

unsigned int ICANController::getState() const
{
    return d->state;
}

int ICANController::addRxFilter(unsigned int canId)
{
    if (d->rxFilterIds.count(canId) != 0)
        return 0;
    // The device goes first: on failure the set stays as it was, so the same call can be tried
    // again instead of being taken for a duplicate.
    const int result = addDeviceRxFilterID(canId);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d->rxFilterIds.insert(canId);
    return 0;
}

int ICANController::removeRxFilter(unsigned int canId)
{
    if (d->rxFilterIds.count(canId) == 0)
        return 0;
    const int result = removeDeviceRxFilterID(canId);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d->rxFilterIds.erase(canId);
    return 0;
}

int ICANController::clearRxFilters()
{
    // The set is emptied only after the last removal succeeded; an early return keeps every
    // identifier listed, so a repeated call covers them all again.
    for (unsigned int canId : d->rxFilterIds) {
        const int result = removeDeviceRxFilterID(canId);
        if (result < 0)
            return PARLO_REPORT_ERROR("Return code ", result);
    }
    d->rxFilterIds.clear();
    return 0;
}

// canIds is a copy, so a caller may pass the set that rxFilterIds() refers to although clearing
// empties it.
int ICANController::setRxFilters(std::set<unsigned int> canIds)
{
    const int result = clearRxFilters();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    for (unsigned int canId : canIds) {
        addDeviceRxFilterID(canId);
        d->rxFilterIds.insert(canId);
    }
    return 0;
}

// Works only on an open controller, and the same rate leaves the connection alone. Otherwise the
// driver is closed and opened anew; if closing fails, open is not tried.
int ICANController::changeBaudRate(eBaudRate rate)
{
    if (!isOpen())
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_WRONG_DEVICE_STATE);
    if (rate == getBaudRate())
        return 0;
    const int result = close();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return open(rate);
}

std::string ICANController::getDeviceInfo() const
{
    return "Reading device info not supported for this CAN controller";
}

ICANController* ICANController::createController(const std::string& name)
{
    if (name.empty() || name == "CVci3CanController")
        return new CVci3CanController;
    // Reached only by asking for this name: the driver is neither the default nor listed by
    // platformDefaultControllers.
    if (name == "CVci2CanController")
        return new CVci2CanController;
    if (name == "CSystecUsbCanController")
        return new CSystecUsbCanController;
    return nullptr;
}

void ICANController::platformDefaultControllers(std::vector<std::string>& names)
{
    names.clear();
    names.push_back("CVci3CanController");
    names.push_back("CSystecUsbCanController");
}

int ICANController::writeCANMessage(const CCANMsg& msg)
{
    const int result = writeMsg(msg);
    // A count of 0 after a failed write makes this a no-op, so only accepted frames are copied.
    d->keepForSelfReception(&msg, result == 0 ? 1 : 0);
    return result;
}

int ICANController::writeCANMessages(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                                     const std::function<bool()>& giveUp)
{
    written = 0;
    int result = 0;
    // The two classes are unrelated, so the cast asks at run time whether the concrete driver
    // derives from both.
    if (ICANBurstWriter* burst = dynamic_cast<ICANBurstWriter*>(this)) {
        result = burst->writeMsgs(msgs, count, written, giveUp);
    } else {
        // giveUp is asked before each frame. With count 5 and a failure on the third frame,
        // written is 2, the result is that frame's code and the first two frames are considered
        // for self-reception; giving up at that point instead returns 0 with written 2.
        while (written < count && !(giveUp && giveUp())) {
            result = writeMsg(msgs[written]);
            if (result != 0)
                break;
            ++written;
        }
    }
    d->keepForSelfReception(msgs, written);
    return result;
}

const std::string& ICANController::deviceName() const
{
    return d->deviceName;
}

void ICANController::setDeviceName(const std::string& name)
{
    d->deviceName = name;
}

void ICANController::disableRx(bool disable)
{
    d->rxDisabled = disable;
}

bool ICANController::isRxDisabled() const
{
    return d->rxDisabled;
}

bool ICANController::isOpen() const
{
    return d->open;
}

const std::set<unsigned int>& ICANController::rxFilterIds() const
{
    return d->rxFilterIds;
}

bool ICANController::isSelfReceptionEnabled() const
{
    return d->selfReception;
}

void ICANController::enableSelfReception(bool on)
{
    d->selfReception = on;
}

void ICANController::updateOpenState(bool open)
{
    d->open = open;
}

ICANBus* ICANController::bus() const
{
    return d->bus;
}

unsigned int ICANController::readTimeout() const
{
    return d->readTimeout;
}

unsigned int ICANController::writeTimeout() const
{
    return d->writeTimeout;
}

void ICANController::setState(unsigned int state)
{
    d->state = state;
}

IVciCanController::~IVciCanController() = default;

} // namespace Zub
