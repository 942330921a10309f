// Tests of the action scheduler: when entries run and how often, the order
// of the list, who owns entries and actions, what stop, remove and clear do
// to runs, and that actions run on the scheduler's worker, not on the alarm.
// Most tests step a clock of their own and give the alarm themselves; the
// timer of those schedulers is set so far apart that it never fires.
#include "orlix_service/ActionScheduler.h"
#include "orlix_service/ActionSchedulerEntry.h"
#include "orlix_service/ITimeTriggeredAction.h"

#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "zub/DateTime.h"
#include "zub/Diag.h"
#include "zub/PeriodOfTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orx::CActionScheduler;
using Orx::CActionSchedulerEntry;
using OrxTest::waitFor;
using Zub::CDateTime;
using Zub::CPeriodOfTime;

const unsigned int kNeverFires_ms = 3600 * 1000;
const CDateTime kStart(2030, 5, 17, 8, 0, 0, 0);

// A clock that moves only when the test says so.
class CSteppedClock
{
public:
    CDateTime now() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    void set(const CDateTime& time)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now = time;
    }
    CActionScheduler::Clock function()
    {
        return [this] { return now(); };
    }

private:
    mutable std::mutex m_mutex;
    CDateTime m_now = kStart.addSecs(-60);
};

// What the actions of a test have done: runs, threads, destructions. An
// action can be held inside its run until the test releases it.
struct CActionLog
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> runs;                 // action ids, in run order
    std::vector<std::thread::id> threads;  // where each run happened
    int destroyed = 0;
    bool hold = false;
    bool holding = false;

    int runCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(runs.size());
    }
    int destroyedCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return destroyed;
    }
    bool isHolding()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return holding;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        changed.notify_all();
    }
};

class CRecordingAction : public Orx::ITimeTriggeredAction
{
public:
    CRecordingAction(CActionLog& log, int id, bool fails = false)
        : m_log(log), m_id(id), m_fails(fails)
    {
    }
    ~CRecordingAction() override
    {
        std::lock_guard<std::mutex> lock(m_log.mutex);
        ++m_log.destroyed;
    }
    void executeTimeTriggeredAction() override
    {
        std::unique_lock<std::mutex> lock(m_log.mutex);
        m_log.runs.push_back(m_id);
        m_log.threads.push_back(std::this_thread::get_id());
        m_log.holding = m_log.hold;
        m_log.changed.notify_all();
        m_log.changed.wait(lock, [this] { return !m_log.hold; });
        m_log.holding = false;
        if (m_fails)
            throw std::runtime_error("pump refused");
    }

private:
    CActionLog& m_log;
    int m_id;
    bool m_fails;
};

std::unique_ptr<CActionSchedulerEntry> entry(CActionLog& log, int id, const CDateTime& start,
                                             std::uint32_t repeats = 0, int periodSeconds = 0,
                                             bool removeAfterLastRun = true, bool fails = false)
{
    return std::make_unique<CActionSchedulerEntry>(
        std::make_unique<CRecordingAction>(log, id, fails), start, repeats,
        CPeriodOfTime(0, 0, 0, periodSeconds, 0), removeAfterLastRun);
}

class ActionSchedulerTest : public ::testing::Test
{
protected:
    // The clock set to time, one alarm, then the worker given time to run
    // what it got: until runs reach expectedRuns.
    void alarmAt(const CDateTime& time, int expectedRuns)
    {
        clock.set(time);
        scheduler.processAlarm(nullptr);
        ASSERT_TRUE(waitFor([&] { return log.runCount() >= expectedRuns; }))
            << "runs: " << log.runCount() << ", expected " << expectedRuns;
        EXPECT_EQ(log.runCount(), expectedRuns);
    }

    CSteppedClock clock;
    CActionLog log;
    CActionScheduler scheduler{clock.function(), kNeverFires_ms};
};

TEST_F(ActionSchedulerTest, EntryRunsAtItsStartAndThenRepeatCountMoreTimesOnePeriodApart)
{
    scheduler.addEntry(entry(log, 1, kStart, 2, 10));
    scheduler.start();

    alarmAt(kStart.addMSecs(-1), 0);
    alarmAt(kStart, 1);
    EXPECT_EQ(scheduler.nextActionExcecutionTime(), kStart.addSecs(10));
    alarmAt(kStart.addSecs(9), 1);
    alarmAt(kStart.addSecs(10), 2);
    alarmAt(kStart.addSecs(20), 3);
    // The last run made, the entry leaves the list.
    EXPECT_EQ(scheduler.size(), 0u);
    alarmAt(kStart.addSecs(30), 3);
    EXPECT_EQ(scheduler.nextActionExcecutionTime().c_time(), 0);
}

TEST_F(ActionSchedulerTest, EntryWithoutTheFlagStaysInTheListWithNoRunLeft)
{
    scheduler.addEntry(entry(log, 1, kStart, 1, 5, false));
    scheduler.start();
    alarmAt(kStart, 1);
    alarmAt(kStart.addSecs(5), 2);
    alarmAt(kStart.addSecs(10), 2);
    EXPECT_EQ(scheduler.size(), 1u);
    EXPECT_EQ(scheduler.nextActionExcecutionTime().c_time(), 0);
}

TEST_F(ActionSchedulerTest, RunsMissedWhileStoppedAreNotCaughtUp)
{
    scheduler.addEntry(entry(log, 1, kStart, 3, 10));
    // Stopped over three and a half periods.
    clock.set(kStart.addSecs(35));
    scheduler.start();
    alarmAt(kStart.addSecs(35), 1);
    alarmAt(kStart.addSecs(36), 1);
    // A period after the late run, not on the old grid.
    EXPECT_EQ(scheduler.nextActionExcecutionTime(), kStart.addSecs(45));
    alarmAt(kStart.addSecs(45), 2);
    alarmAt(kStart.addSecs(55), 3);
    alarmAt(kStart.addSecs(65), 4);
    EXPECT_EQ(scheduler.size(), 0u);
}

TEST_F(ActionSchedulerTest, ListIsInStartTimeOrderThenInsertionOrder)
{
    const CDateTime later = kStart.addSecs(60);
    CActionSchedulerEntry* third = scheduler.addEntry(entry(log, 3, later));
    CActionSchedulerEntry* first = scheduler.addEntry(entry(log, 1, kStart));
    CActionSchedulerEntry* second = scheduler.addEntry(entry(log, 2, kStart));

    ASSERT_EQ(scheduler.size(), 3u);
    EXPECT_EQ(scheduler.entryAt(0), first);
    EXPECT_EQ(scheduler.entryAt(1), second);
    EXPECT_EQ(scheduler.entryAt(2), third);
    EXPECT_EQ(scheduler.entryAt(3), nullptr);
    EXPECT_EQ(scheduler.findEntry(kStart), first);
    EXPECT_EQ(scheduler.findEntry(later), third);
    EXPECT_EQ(scheduler.findEntry(kStart.addSecs(1)), nullptr);
    EXPECT_EQ(scheduler.nextActionExcecutionTime(), kStart);

    // Due together: they run in list order.
    scheduler.start();
    alarmAt(later, 3);
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.runs, (std::vector<int>{1, 2, 3}));
}

TEST_F(ActionSchedulerTest, EmptyListHasNoNextRun)
{
    EXPECT_EQ(scheduler.nextActionExcecutionTime().c_time(), 0);
    EXPECT_EQ(scheduler.entryAt(0), nullptr);
    EXPECT_EQ(scheduler.findEntry(kStart), nullptr);
    EXPECT_EQ(scheduler.removeEntry(kStart), nullptr);
}

TEST_F(ActionSchedulerTest, RemoveHandsTheEntryBackClearAndDestructorDestroyThem)
{
    CActionSchedulerEntry* kept = scheduler.addEntry(entry(log, 1, kStart));
    scheduler.addEntry(entry(log, 2, kStart.addSecs(1)));

    std::unique_ptr<CActionSchedulerEntry> removed = scheduler.removeEntry(kept);
    ASSERT_EQ(removed.get(), kept);
    EXPECT_EQ(log.destroyedCount(), 0);
    EXPECT_EQ(scheduler.removeEntry(kept), nullptr);
    EXPECT_EQ(scheduler.size(), 1u);

    scheduler.clear();
    EXPECT_EQ(log.destroyedCount(), 1);
    EXPECT_EQ(scheduler.size(), 0u);
    removed.reset();
    EXPECT_EQ(log.destroyedCount(), 2);

    {
        CActionScheduler other(clock.function(), kNeverFires_ms);
        other.addEntry(entry(log, 3, kStart));
        other.start();
    }
    EXPECT_EQ(log.destroyedCount(), 3);

    EXPECT_THROW(scheduler.addEntry(nullptr), std::invalid_argument);
    EXPECT_THROW(CActionSchedulerEntry(nullptr, kStart, 0, CPeriodOfTime(), true),
                 std::invalid_argument);
}

TEST_F(ActionSchedulerTest, ActionsRunOnTheWorkerAndTheAlarmDoesNotWaitForThem)
{
    scheduler.addEntry(entry(log, 1, kStart));
    scheduler.addEntry(entry(log, 2, kStart));
    log.hold = true;
    scheduler.start();

    alarmAt(kStart, 1);
    ASSERT_TRUE(waitFor([&] { return log.isHolding(); }));
    // The first run is held: the alarm has returned all the same, and the
    // second run waits behind the first on the same worker.
    EXPECT_EQ(log.runCount(), 1);
    log.release();
    ASSERT_TRUE(waitFor([&] { return log.runCount() == 2; }));

    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_NE(log.threads[0], std::this_thread::get_id());
    EXPECT_EQ(log.threads[0], log.threads[1]);
}

TEST_F(ActionSchedulerTest, StopWaitsForTheRunUnderWayAndDropsTheWaitingOnes)
{
    scheduler.addEntry(entry(log, 1, kStart));
    scheduler.addEntry(entry(log, 2, kStart));
    log.hold = true;
    scheduler.start();
    alarmAt(kStart, 1);
    ASSERT_TRUE(waitFor([&] { return log.isHolding(); }));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        scheduler.stop();
        stopped = true;
    });
    // stop() is still waiting for the held run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load());
    log.release();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_FALSE(scheduler.isRunning());

    // The second run was dropped; an alarm after the stop runs nothing.
    alarmAt(kStart.addSecs(1), 1);
    // Started again, nothing is left: both entries had their one run handed out.
    scheduler.start();
    alarmAt(kStart.addSecs(2), 1);
}

TEST_F(ActionSchedulerTest, RemovedAndClearedEntriesStartNoFurtherRun)
{
    CActionSchedulerEntry* removedOne = scheduler.addEntry(entry(log, 1, kStart, 0, 0, false));
    scheduler.addEntry(entry(log, 2, kStart, 5, 1));
    scheduler.addEntry(entry(log, 3, kStart, 5, 1));
    log.hold = true;
    scheduler.start();
    alarmAt(kStart, 1);
    ASSERT_TRUE(waitFor([&] { return log.isHolding(); }));

    // Entry 1 is running; entries 2 and 3 wait behind it.
    EXPECT_NE(scheduler.removeEntry(removedOne), nullptr);
    std::unique_ptr<CActionSchedulerEntry> second = scheduler.removeEntry(kStart);
    ASSERT_NE(second, nullptr);
    scheduler.clear();
    log.release();
    ASSERT_TRUE(waitFor([&] { return log.destroyedCount() == 2; }));
    alarmAt(kStart.addSecs(1), 1);
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.runs, (std::vector<int>{1}));
}

TEST_F(ActionSchedulerTest, FailingActionIsLoggedAndProcessingGoesOn)
{
    // The diagnostics logger is the root logger until logging is set up.
    const std::string diagName = Zub::Diag::diagLogger().getName();
    OrxTest::CLogCapture capture(diagName == "root" ? "" : diagName);
    scheduler.addEntry(entry(log, 1, kStart, 1, 1, true, true));
    scheduler.addEntry(entry(log, 2, kStart.addSecs(1)));
    scheduler.start();
    alarmAt(kStart, 1);
    alarmAt(kStart.addSecs(1), 3);
    ASSERT_TRUE(waitFor([&] { return capture.count("Scheduled action failed: pump refused") == 2; }));
}

TEST_F(ActionSchedulerTest, ReadEntrySeesOnlyEntriesOfTheList)
{
    CActionSchedulerEntry* listed = scheduler.addEntry(entry(log, 1, kStart, 4, 90));
    std::uint32_t repeats = 0;
    EXPECT_TRUE(scheduler.readEntry(listed, [&](const CActionSchedulerEntry& e) {
        repeats = e.repeatCount();
        EXPECT_EQ(e.period().getMsecs(), 90000u);
        EXPECT_EQ(e.startTime(), kStart);
        EXPECT_NE(dynamic_cast<CRecordingAction*>(e.action()), nullptr);
    }));
    EXPECT_EQ(repeats, 4u);

    std::unique_ptr<CActionSchedulerEntry> gone = scheduler.removeEntry(listed);
    EXPECT_FALSE(scheduler.readEntry(listed, [](const CActionSchedulerEntry&) {
        ADD_FAILURE() << "a removed entry was read";
    }));
    EXPECT_FALSE(scheduler.readEntry(nullptr, [](const CActionSchedulerEntry&) {}));
}

TEST(ActionSchedulerTimerTest, TimerHandsDueEntriesToTheWorker)
{
    CSteppedClock clock;
    CActionLog log;
    CActionScheduler scheduler(clock.function(), 10);
    scheduler.addEntry(entry(log, 1, kStart, 1, 1));
    scheduler.start();
    EXPECT_TRUE(scheduler.isRunning());
    clock.set(kStart);
    ASSERT_TRUE(waitFor([&] { return log.runCount() == 1; }));
    clock.set(kStart.addSecs(1));
    ASSERT_TRUE(waitFor([&] { return log.runCount() == 2; }));
    scheduler.stop();
    EXPECT_FALSE(scheduler.isRunning());
    EXPECT_EQ(scheduler.size(), 0u);
}

TEST(ActionSchedulerTimerTest, WallClockSchedulerRunsAnEntryDueNow)
{
    CActionLog log;
    CActionScheduler scheduler;
    scheduler.addEntry(entry(log, 1, CDateTime::currentDateTime()));
    scheduler.start();
    ASSERT_TRUE(waitFor([&] { return log.runCount() == 1; }));
}

// An action that tries to stop its own scheduler is refused instead of
// waiting for itself.
class CStoppingAction : public Orx::ITimeTriggeredAction
{
public:
    CStoppingAction(CActionScheduler*& scheduler, std::atomic<int>& refusals)
        : m_scheduler(scheduler), m_refusals(refusals)
    {
    }
    void executeTimeTriggeredAction() override
    {
        try {
            m_scheduler->stop();
        } catch (const std::logic_error&) {
            ++m_refusals;
        }
    }

private:
    CActionScheduler*& m_scheduler;
    std::atomic<int>& m_refusals;
};

TEST_F(ActionSchedulerTest, ActionCannotStopItsOwnScheduler)
{
    std::atomic<int> refusals{0};
    CActionScheduler* self = &scheduler;
    scheduler.addEntry(std::make_unique<CActionSchedulerEntry>(
        std::make_unique<CStoppingAction>(self, refusals), kStart, 0, CPeriodOfTime(), true));
    scheduler.start();
    clock.set(kStart);
    scheduler.processAlarm(nullptr);
    ASSERT_TRUE(waitFor([&] { return refusals.load() == 1; }));
    EXPECT_TRUE(scheduler.isRunning());
}

} // namespace
