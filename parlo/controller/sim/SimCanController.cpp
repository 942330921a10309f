#include "parlo/controller/sim/SimCanController.h"

#include "parlo/common/CANMsg.h"
#include "parlo/controller/CANEventFilter.h"
#include "parlo/controller/sim/SimCanBus.h"
#include "parlo/controller/sim/SimCanBusLink_p.h"
#include "zub/BoundedQueue.h"
#include "zub/ErrorCodes.h"
#include "zub/PollingTimer.h"
#include "zub/SpinWait.h"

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
    // The last call reported a loss; only the reading thread touches it.
    bool overrunReported = false;
    // A delivery waited for room in vain: later ones do not wait for this
    // controller until its reader takes frames again.
    std::atomic<bool> stalled{false};
    // Being destroyed: a delivery waiting for room gives up.
    std::atomic<bool> leaving{false};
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
    d->rxQueue.spinBeforeSleeping(SpinWait::HAND_OFF_SPIN_US);
    if (bus == nullptr)
        return;
    d->link = bus->link();
    d->attached = bus->addSimCanController(this);
}

CSimCanController::~CSimCanController()
{
    if (!d->link || !d->attached)
        return;
    d->leaving = true;
    d->rxQueue.wakeWaitingProducers();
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

int CSimCanController::writeMsgs(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                                 const std::function<bool()>& giveUp)
{
    written = 0;
    if (count == 0)
        return 0;
    if (!d->link)
        return -ZUB_ERR_CAN_TX_FULL;
    std::shared_lock<std::shared_mutex> lock(d->link->mutex);
    if (d->link->bus == nullptr)
        return -ZUB_ERR_CAN_TX_FULL;
    written = d->link->bus->putMsgsToBus(msgs, count, giveUp);
    if (written < count && !(giveUp && giveUp()))
        return -ZUB_ERR_CAN_TX_FULL;
    return 0;
}

int CSimCanController::readEvent(CCANMsg& msg, unsigned int*)
{
    threadReadsSimCanController() = true;
    if (d->pendingNext == d->pendingCount) {
        // Reported once, ahead of the frames that came after the loss, and
        // at most once per batch taken: while frames keep being lost the
        // reader still gets to the ones that came.
        if (!d->overrunReported && d->overrunPending.load(std::memory_order_relaxed) &&
            d->overrunPending.exchange(false)) {
            d->overrunReported = true;
            return -ZUB_ERR_CAN_RX_OVERRUN;
        }
        d->overrunReported = false;
        d->pendingNext = 0;
        d->pendingCount = d->rxQueue.takeSome(d->pending, kReadBatch, d->readTimeout.load(std::memory_order_relaxed));
        if (d->pendingCount == 0)
            return -ZUB_ERR_CAN_RX_EMPTY;
        // Reading again: deliveries wait for this controller again.
        if (d->stalled.load(std::memory_order_relaxed))
            d->stalled = false;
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
    d->rxQueue.wakeWaitingProducers();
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
    if (receiveMsgs(msg, 1) == 0)
        receiveRest(msg, 1, d->link ? d->link->roomWaitMs : CSimCanBus::ROOM_WAIT_DEFAULT_MS);
}

unsigned int CSimCanController::overrunCount() const
{
    return d->overruns.load();
}

namespace {
// This controller's clock on every frame of the batch: 100-microsecond units
// since it was built.
void stampAll(CCANMsg* msgs, unsigned int count, std::uint64_t startTime)
{
    const std::uint64_t elapsed = CPollingTimer::getMilliSec() - startTime;
    const unsigned int stamp = static_cast<unsigned int>(elapsed * 10u);
    for (unsigned int i = 0; i < count; ++i)
        msgs[i].setTimestamp(stamp);
}
} // namespace

unsigned int CSimCanController::receiveMsgs(CCANMsg* msgs, unsigned int count)
{
    // A card that is not open takes nothing from the cable.
    if (!isOpen())
        return count;
    stampAll(msgs, count, d->startTime);
    return d->rxQueue.storeSome(msgs, count, 0);
}

void CSimCanController::receiveRest(CCANMsg* msgs, unsigned int count, unsigned int waitMs)
{
    if (!isOpen())
        return;
    // Another controller's stamp may be on them by now.
    stampAll(msgs, count, d->startTime);
    const bool stalled = d->stalled.load(std::memory_order_relaxed);
    const auto givenUp = [this] { return d->leaving.load(std::memory_order_relaxed) || !isOpen(); };
    const unsigned int stored = d->rxQueue.storeSomeUnless(msgs, count, stalled ? 0 : waitMs, givenUp);
    if (stored == count || givenUp())
        return;
    // The reader did not make room in time: what is left is lost, as on a
    // card whose reader stopped, and later deliveries do not wait for it
    // until it reads again.
    if (!stalled && waitMs > 0)
        d->stalled = true;
    d->overruns.fetch_add(count - stored);
    d->overrunPending = true;
}

} // namespace Zub
