#include "parlo/controller/sim/SimCanController.h"

#include "parlo/common/CANMsg.h"
#include "parlo/controller/CANEventFilter.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanBusLink_p.h"
#include "zub/BoundedQueue.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"

#include <atomic>
#include <memory>
#include <shared_mutex>

namespace Zub {

namespace {
constexpr unsigned int kRxQueueSize = 1024;
constexpr unsigned int kReadBatch = 64;
} // namespace

class CSimCanControllerPrivate
{
public:
    // The bus as writers reach it, also when this controller is not attached.
    std::shared_ptr<CSimCanBusLink> link;
    // In the bus's delivery list; cleared when the bus goes first.
    std::atomic<bool> attached{false};
    CBoundedQueue<CCANMsg> rxQueue{kRxQueueSize};
    // Frames lost to a full receive queue, and whether the reader has been
    // told since the last loss.
    std::atomic<unsigned int> overruns{0};
    std::atomic<bool> overrunPending{false};
    std::atomic<unsigned int> readTimeout{10};
    unsigned int writeTimeout = 200;
    eBaudRate baudRate = BAUDRATE_500K;
    std::uint64_t startTime = CPollingTimer::getMilliSec();
    CStdCanIdFilter filter;
    // Frames taken from the receive queue in one go and not yet read; only
    // the one reading thread touches them.
    CCANMsg pending[kReadBatch];
    unsigned int pendingNext = 0;
    unsigned int pendingCount = 0;
};

CSimCanController::CSimCanController(CSimCanBus* bus) : d(new CSimCanControllerPrivate)
{
    if (bus == nullptr)
        return;
    d->link = bus->link();
    d->attached = bus->addSimCanController(this);
}

CSimCanController::~CSimCanController()
{
    if (!d->link || !d->attached)
        return;
    std::shared_lock<std::shared_mutex> lock(d->link->mutex);
    if (d->link->bus != nullptr)
        d->link->bus->removeSimCanController(this);
}

void CSimCanController::detachedFromBus()
{
    d->attached = false;
}

bool CSimCanController::isAttached() const
{
    return d->attached;
}

int CSimCanController::writeMsg(const CCANMsg& msg)
{
    if (!d->link)
        return -ZUB_ERR_CAN_TX_FULL;
    std::shared_lock<std::shared_mutex> lock(d->link->mutex);
    // A controller whose bus is full, or gone, has nowhere to put the frame.
    if (d->link->bus == nullptr || !d->link->bus->putMsgToBus(&msg))
        return -ZUB_ERR_CAN_TX_FULL;
    return 0;
}

int CSimCanController::readEvent(CCANMsg& msg, unsigned int*)
{
    // Reported once, ahead of the frames that came after the loss.
    if (d->overrunPending.exchange(false))
        return -ZUB_ERR_CAN_RX_OVERRUN;
    if (d->pendingNext == d->pendingCount) {
        d->pendingNext = 0;
        d->pendingCount = d->rxQueue.takeSome(d->pending, kReadBatch, d->readTimeout.load(std::memory_order_relaxed));
        if (d->pendingCount == 0)
            return -ZUB_ERR_CAN_RX_EMPTY;
    }
    msg = d->pending[d->pendingNext++];
    return d->filter.filterEvent(msg) ? 0 : -ZUB_ERR_CAN_RX_EMPTY;
}

int CSimCanController::setTimeouts(unsigned int readMs, unsigned int writeMs)
{
    d->readTimeout = readMs;
    d->writeTimeout = writeMs;
    return 0;
}

int CSimCanController::getTimeouts(unsigned int& readMs, unsigned int& writeMs)
{
    readMs = d->readTimeout;
    writeMs = d->writeTimeout;
    return 0;
}

int CSimCanController::open(eBaudRate rate)
{
    d->baudRate = rate;
    updateOpenState(true);
    return 0;
}

int CSimCanController::close()
{
    updateOpenState(false);
    return 0;
}

eBaudRate CSimCanController::getBaudRate() const
{
    return d->baudRate;
}

CStdCanIdFilter& CSimCanController::SwMsgFilter()
{
    return d->filter;
}

void CSimCanController::receiveMsg(CCANMsg* msg)
{
    receiveMsgs(msg, 1);
}

unsigned int CSimCanController::overrunCount() const
{
    return d->overruns.load();
}

void CSimCanController::receiveMsgs(CCANMsg* msgs, unsigned int count)
{
    // A card that is not open takes nothing from the cable.
    if (!isOpen())
        return;
    const std::uint64_t elapsed = CPollingTimer::getMilliSec() - d->startTime;
    const unsigned int stamp = static_cast<unsigned int>(elapsed * 10u);
    for (unsigned int i = 0; i < count; ++i)
        msgs[i].setTimestamp(stamp);
    // Never waits: the cable serves every card at once. What finds the
    // receive queue full is lost, as on a card whose reader lags.
    const unsigned int stored = d->rxQueue.storeSome(msgs, count, 0);
    if (stored < count) {
        d->overruns.fetch_add(count - stored);
        d->overrunPending = true;
    }
}

} // namespace Zub
