#include "orlix_service/ActionScheduler.h"

#include "orlix_service/ActionSchedulerEntry.h"
#include "orlix_service/ITimeTriggeredAction.h"
#include "zub/AlarmTimer.h"
#include "zub/DateTime.h"
#include "zub/Diag.h"
#include "zub/PeriodOfTime.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Orx {

namespace {

const unsigned int kDefaultAlarmInterval_ms = 100;

Zub::CDateTime wallClock()
{
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    return Zub::CDateTime(ms / 1000).addMSecs(ms % 1000);
}

using ActionRef = std::shared_ptr<ITimeTriggeredAction>;

} // namespace

class CActionSchedulerPrivate
{
public:
    // An entry of the list with the state of its runs.
    struct CSlot
    {
        std::unique_ptr<CActionSchedulerEntry> entry;
        Zub::CDateTime nextRun;
        std::uint64_t runsLeft;
    };
    using Slots = std::vector<CSlot>;

    CActionSchedulerPrivate(CActionScheduler::Clock clock) : clock(std::move(clock)) {}

    Slots::iterator slotOf(const CActionSchedulerEntry* entry)
    {
        return std::find_if(slots.begin(), slots.end(),
                            [entry](const CSlot& slot) { return slot.entry.get() == entry; });
    }

    Slots::const_iterator firstWithStartTime(const Zub::CDateTime& startTime) const
    {
        const auto it = std::lower_bound(slots.begin(), slots.end(), startTime,
                                         [](const CSlot& slot, const Zub::CDateTime& time) {
                                             return slot.entry->startTime() < time;
                                         });
        if (it != slots.end() && it->entry->startTime() == startTime)
            return it;
        return slots.end();
    }

    // Takes the slot out of the list and drops its waiting runs; the caller
    // holds the lock. The entry is handed back, to be destroyed unlocked.
    std::unique_ptr<CActionSchedulerEntry> takeLocked(Slots::iterator slot,
                                                      std::vector<ActionRef>& droppedRuns)
    {
        const ITimeTriggeredAction* action = slot->entry->action();
        for (auto run = queue.begin(); run != queue.end();) {
            if (run->get() == action) {
                droppedRuns.push_back(std::move(*run));
                run = queue.erase(run);
            } else {
                ++run;
            }
        }
        std::unique_ptr<CActionSchedulerEntry> entry = std::move(slot->entry);
        slots.erase(slot);
        return entry;
    }

    // Hands the due runs to the worker; entries that made their last run
    // and leave the list go to finished. The caller holds the lock.
    void queueDueRunsLocked(const Zub::CDateTime& now,
                            std::vector<std::unique_ptr<CActionSchedulerEntry>>& finished)
    {
        for (auto slot = slots.begin(); slot != slots.end();) {
            if (slot->runsLeft == 0 || slot->nextRun > now) {
                ++slot;
                continue;
            }
            queue.push_back(slot->entry->sharedAction());
            --slot->runsLeft;
            if (slot->runsLeft > 0) {
                slot->nextRun = slot->nextRun.addPeriodOfTime(slot->entry->period());
                // Late: no catching up, the next run follows a period later.
                if (slot->nextRun <= now)
                    slot->nextRun = now.addPeriodOfTime(slot->entry->period());
                ++slot;
            } else if (slot->entry->isRemovedAfterLastRun()) {
                finished.push_back(std::move(slot->entry));
                slot = slots.erase(slot);
            } else {
                ++slot;
            }
        }
    }

    void runWorker()
    {
        for (;;) {
            ActionRef action;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return workerStop || !queue.empty(); });
                if (workerStop)
                    return;
                action = std::move(queue.front());
                queue.pop_front();
            }
            runAction(*action);
            // The last owner may be this run: the action dies here, unlocked.
            action.reset();
        }
    }

    static void runAction(ITimeTriggeredAction& action)
    {
        try {
            action.executeTimeTriggeredAction();
        } catch (const std::exception& e) {
            logFailure(e.what());
        } catch (...) {
            logFailure("unknown exception");
        }
    }

    static void logFailure(const char* text) noexcept
    {
        try {
            LOG4CPLUS_ERROR(Zub::Diag::diagLogger(), "Scheduled action failed: " << text);
        } catch (...) {
        }
    }

    // Ends the worker and waits for a run under way; runs not yet started
    // go to droppedRuns.
    void stopWorker(std::vector<ActionRef>& droppedRuns)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            workerStop = true;
            for (ActionRef& run : queue)
                droppedRuns.push_back(std::move(run));
            queue.clear();
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    // An action that started or stopped its own scheduler would wait for
    // itself.
    void refuseFromWorker() const
    {
        if (std::this_thread::get_id() == workerId)
            throw std::logic_error("An action cannot start or stop its own scheduler");
    }

    const CActionScheduler::Clock clock;
    std::unique_ptr<Zub::CAlarmTimer> timer;

    // Guards everything below.
    mutable std::mutex mutex;
    Slots slots;
    std::deque<ActionRef> queue;
    bool running = false;
    bool workerStop = false;
    std::condition_variable wake;
    // Serialises start, stop and the destructor, which own the worker.
    std::mutex controlMutex;
    std::thread worker;
    // Set while the worker runs; read to refuse start and stop from it.
    std::atomic<std::thread::id> workerId{};
};

CActionScheduler::CActionScheduler() : CActionScheduler(&wallClock, kDefaultAlarmInterval_ms) {}

CActionScheduler::CActionScheduler(Clock clock, unsigned int alarmInterval_ms)
    : d(std::make_unique<CActionSchedulerPrivate>(std::move(clock)))
{
    if (!d->clock)
        throw std::invalid_argument("An action scheduler needs a clock");
    // Endless cycles; started and stopped with processing.
    d->timer = std::make_unique<Zub::CAlarmTimer>(alarmInterval_ms, 0, this);
    d->timer->setName("ActionScheduler");
}

CActionScheduler::~CActionScheduler()
{
    try {
        stop();
    } catch (const std::exception& e) {
        CActionSchedulerPrivate::logFailure(e.what());
    }
    // No alarm begins once the timer is gone; one that began already runs
    // under the process-wide alarm lock, so taking that lock waits it out.
    d->timer.reset();
    Zub::CAlarmTimer::CAlarmLock& alarmLock = Zub::CAlarmTimer::alarmLock();
    if (!alarmLock.isHeldByCurrentThread()) {
        std::lock_guard<Zub::CAlarmTimer::CAlarmLock> wait(alarmLock);
    }
    clear();
}

CActionSchedulerEntry* CActionScheduler::addEntry(std::unique_ptr<CActionSchedulerEntry> entry)
{
    if (!entry)
        throw std::invalid_argument("A null entry cannot be scheduled");
    CActionSchedulerEntry* added = entry.get();
    std::lock_guard<std::mutex> lock(d->mutex);
    // After every entry of the same start time.
    const auto at = std::upper_bound(
        d->slots.begin(), d->slots.end(), entry->startTime(),
        [](const Zub::CDateTime& time, const CActionSchedulerPrivate::CSlot& slot) {
            return time < slot.entry->startTime();
        });
    const Zub::CDateTime firstRun = entry->startTime();
    const std::uint64_t runs = std::uint64_t{entry->repeatCount()} + 1;
    d->slots.insert(at, CActionSchedulerPrivate::CSlot{std::move(entry), firstRun, runs});
    return added;
}

std::unique_ptr<CActionSchedulerEntry> CActionScheduler::removeEntry(
    const CActionSchedulerEntry* entry)
{
    std::vector<ActionRef> droppedRuns;
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto slot = d->slotOf(entry);
    if (slot == d->slots.end())
        return nullptr;
    // The dropped runs die after the lock is released (declared before it);
    // the entry still holds their action anyway.
    return d->takeLocked(slot, droppedRuns);
}

std::unique_ptr<CActionSchedulerEntry> CActionScheduler::removeEntry(
    const Zub::CDateTime& startTime)
{
    std::vector<ActionRef> droppedRuns;
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto found = d->firstWithStartTime(startTime);
    if (found == d->slots.end())
        return nullptr;
    return d->takeLocked(d->slots.begin() + (found - d->slots.cbegin()), droppedRuns);
}

CActionSchedulerEntry* CActionScheduler::findEntry(const Zub::CDateTime& startTime) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto found = d->firstWithStartTime(startTime);
    return found == d->slots.end() ? nullptr : found->entry.get();
}

CActionSchedulerEntry* CActionScheduler::entryAt(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return index < d->slots.size() ? d->slots[index].entry.get() : nullptr;
}

std::size_t CActionScheduler::size() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->slots.size();
}

bool CActionScheduler::readEntry(
    const CActionSchedulerEntry* entry,
    const std::function<void(const CActionSchedulerEntry&)>& reader) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto slot = d->slotOf(entry);
    if (slot == d->slots.end())
        return false;
    reader(*slot->entry);
    return true;
}

void CActionScheduler::clear()
{
    // Destroyed after the lock is released, in this order: runs, entries.
    std::vector<std::unique_ptr<CActionSchedulerEntry>> entries;
    std::vector<ActionRef> droppedRuns;
    std::lock_guard<std::mutex> lock(d->mutex);
    while (!d->slots.empty())
        entries.push_back(d->takeLocked(d->slots.end() - 1, droppedRuns));
}

void CActionScheduler::start()
{
    d->refuseFromWorker();
    std::lock_guard<std::mutex> control(d->controlMutex);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (d->running)
            return;
        d->workerStop = false;
        d->running = true;
    }
    d->worker = std::thread([this] {
        d->workerId = std::this_thread::get_id();
        d->runWorker();
    });
    d->timer->start();
}

void CActionScheduler::stop()
{
    d->refuseFromWorker();
    // Dropped runs die last, after both locks are released.
    std::vector<ActionRef> droppedRuns;
    std::lock_guard<std::mutex> control(d->controlMutex);
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!d->running)
            return;
        d->running = false;
    }
    d->timer->stop();
    d->stopWorker(droppedRuns);
    d->workerId = std::thread::id();
}

bool CActionScheduler::isRunning() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->running;
}

Zub::CDateTime CActionScheduler::nextActionExcecutionTime() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const CActionSchedulerPrivate::CSlot* earliest = nullptr;
    for (const CActionSchedulerPrivate::CSlot& slot : d->slots) {
        if (slot.runsLeft > 0 && (earliest == nullptr || slot.nextRun < earliest->nextRun))
            earliest = &slot;
    }
    return earliest ? earliest->nextRun : Zub::CDateTime(0);
}

bool CActionScheduler::processAlarm(Zub::CAlarmTimer*)
{
    std::vector<std::unique_ptr<CActionSchedulerEntry>> finished;
    try {
        const Zub::CDateTime now = d->clock();
        std::lock_guard<std::mutex> lock(d->mutex);
        // An alarm that comes late, after stop(), finds nothing to do.
        if (!d->running)
            return Zub::CAlarmTimer::RUN_TIMER;
        d->queueDueRunsLocked(now, finished);
    } catch (const std::exception& e) {
        CActionSchedulerPrivate::logFailure(e.what());
    }
    d->wake.notify_one();
    return Zub::CAlarmTimer::RUN_TIMER;
}

} // namespace Orx
