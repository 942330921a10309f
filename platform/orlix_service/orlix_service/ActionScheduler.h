// A list of time-triggered actions and the machinery that runs them when
// they fall due. An alarm timer looks at the list every alarm interval
// (100 ms by default) while processing runs; due actions go to the
// scheduler's own worker thread, which runs them one after the other.
//
// How the list behaves:
// - An entry runs once at its start time, then `repeatCount` more times, one
//   period apart (see CActionSchedulerEntry). With the entry's flag set it
//   leaves the list and is destroyed when its last run is handed to the
//   worker; the run itself may still be under way then.
// - Entries are kept in start-time order, entries of equal start time in the
//   order they were added; `entryAt` counts in that order and `findEntry`
//   of a start time that several entries share gives the first of them.
// - The list owns its entries and each entry its action: `clear` and the
//   destructor destroy them, `removeEntry` hands the entry back to the
//   caller. After either has returned, no run of such an entry starts; a
//   run already under way finishes.
// - Runs missed while processing was stopped (or the process busy) are not
//   caught up: a late entry runs once, and its next run follows one period
//   after that. Runs count as they are made, so every entry makes all of
//   its runs.
// - `nextActionExcecutionTime` of a list without pending runs is C time 0.
// - `processAlarm` only hands due actions to the worker and returns: an
//   action may wait on its device, and every alarm handler of the process
//   runs under one lock.
//
// Thread safety: every operation may be called from any thread; one lock
// guards the list, and no action runs under it. An entry pointer stays
// valid while the entry is in the list; an entry with the flag set leaves it
// after its last run, so a caller that keeps pointers reads entries through
// `readEntry`. An action must not destroy its own scheduler; start and stop
// called from an action throw std::logic_error.
#pragma once

#include "orlix_service/orlix_service_export.h"
#include "zub/AlarmHandler.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace Zub {
class CAlarmTimer;
class CDateTime;
} // namespace Zub

namespace Orx {

class CActionSchedulerEntry;
class CActionSchedulerPrivate;

class ORLIX_SERVICE_EXPORT CActionScheduler : public Zub::IAlarmHandler
{
public:
    // Where the scheduler reads the time; tests pass a clock they step.
    using Clock = std::function<Zub::CDateTime()>;

    // The wall clock (to the millisecond) and an alarm every 100 ms.
    CActionScheduler();
    CActionScheduler(Clock clock, unsigned int alarmInterval_ms);
    // Stops processing (waiting for a run under way) and destroys the entries.
    virtual ~CActionScheduler();
    CActionScheduler(const CActionScheduler&) = delete;
    CActionScheduler& operator=(const CActionScheduler&) = delete;

    // Takes the entry into the list (a null entry: std::invalid_argument)
    // and returns it.
    CActionSchedulerEntry* addEntry(std::unique_ptr<CActionSchedulerEntry> entry);
    // Takes the entry out of the list and hands it back; null when it is not
    // in the list. The pointer is only compared, never followed.
    std::unique_ptr<CActionSchedulerEntry> removeEntry(const CActionSchedulerEntry* entry);
    // The same for the first entry with that start time.
    std::unique_ptr<CActionSchedulerEntry> removeEntry(const Zub::CDateTime& startTime);
    // The first entry with that start time, or null.
    CActionSchedulerEntry* findEntry(const Zub::CDateTime& startTime) const;
    // The entry at index in list order, or null beyond the list.
    CActionSchedulerEntry* entryAt(std::size_t index) const;
    std::size_t size() const;
    // Whether entry is in the list; if so, reader sees it under the list's
    // lock (so it cannot leave meanwhile). The reader must not call back
    // into the scheduler.
    bool readEntry(const CActionSchedulerEntry* entry,
                   const std::function<void(const CActionSchedulerEntry&)>& reader) const;
    void clear();

    // Starts processing; entries already due run at the first alarm.
    void start();
    // Stops processing: no further run starts, runs handed to the worker
    // and not yet started are dropped, and a run under way is waited for.
    void stop();
    bool isRunning() const;
    // The earliest pending run of the list, or C time 0 when none is left.
    Zub::CDateTime nextActionExcecutionTime() const;

    // The timer's callback: hands the due actions to the worker.
    bool processAlarm(Zub::CAlarmTimer* timer) override;

private:
    std::unique_ptr<CActionSchedulerPrivate> d;
};

} // namespace Orx
