// The timed loop processor: one worker, cycles on the grid of sample times,
// prompt stopping, failing cycles and broken waits kept from the process.
#include "tests/support/LogCapture.h"
#include "tests/orlix/driver/local/LoopTestDoubles.h"
#include "tests/support/WaitFor.h"

#include "orlix/driver/local/controller/common/TimedLoopProcessor_p.h"
#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace OrxTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Reaches the private part to watch each re-arm and to break a wait.
class CObservedProcessor : public Orx::CTimedLoopProcessor
{
public:
    // Records each re-arm as it happens. The worker appends to the list while a test may read it
    // from its own thread, so m_mutex guards both sides.
    CObservedProcessor()
    {
        d_func()->rearmObserver = [this](const Orx::CLoopRearm& rearm) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_rearms.push_back(rearm);
        };
    }

    // Copies out the records of one loop, oldest first, so neighbouring entries belong to
    // consecutive cycles and one nextExpiry can be compared with the following cycleExpiry.
    std::vector<Orx::CLoopRearm> rearms(const Orx::IControlLoop* loop) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Orx::CLoopRearm> result;
        for (const Orx::CLoopRearm& rearm : m_rearms) {
            if (rearm.loop == loop)
                result.push_back(rearm);
        }
        return result;
    }

    // Cancels the wait of the n-th loop on the worker without marking it
    // cancelled: the wait then completes with an error.
    void breakWait(std::size_t n)
    {
        auto it = d_func()->operations.begin();
        std::advance(it, n);
        cancelOnWorker((*it)->d_func());
    }

private:
    // A wait whose expiry has already been queued is past cancelling: try
    // again on the wait armed after it.
    void cancelOnWorker(Orx::ControlLoopOperationPrivate* operation)
    {
        // An asio timer must not be used from two threads at once, so the cancel is posted to the
        // event loop and runs between the worker's own handlers.
        boost::asio::post(d_func()->eventLoop, [this, operation] {
            // cancel() returns how many waits it ended. On 0 the expiry handler is already queued;
            // posting again, instead of looping here, lets that handler run and arm the next wait
            // before the next try.
            if (operation->timer.cancel() == 0)
                cancelOnWorker(operation);
        });
    }

    mutable std::mutex m_mutex;
    std::vector<Orx::CLoopRearm> m_rearms;
};

// The count is a total since the loop was created, not since this call, so a caller that wants
// further cycles adds them to an earlier reading.
bool cycled(const CTestLoop& loop, int count, std::chrono::milliseconds limit = 10s)
{
    return waitFor([&] { return loop.cycles() >= count; }, limit);
}

} // namespace

TEST(TimedLoopProcessor, FirstCycleComesOneSampleTimeAfterEachRun)
{
    CObservedProcessor processor;
    auto loop = std::make_shared<CTestLoop>(50);
    processor.addControlLoop(loop);
    for (int run = 0; run < 2; ++run) {
        const int before = loop->cycles();
        // Taken before the run, so the measured gap includes starting the worker and can only be
        // longer than the wait itself. The lower bound therefore holds on a slow machine too.
        const Clock::time_point started = Clock::now();
        processor.runControlLoops();
        ASSERT_TRUE(cycled(*loop, before + 1));
        // Earlier runs fill the entries 0 to before - 1, so this one is the first cycle of the
        // current run.
        EXPECT_GE(loop->cycleStarts()[before] - started, 50ms);
        processor.stopControlLoops();
    }
}

TEST(TimedLoopProcessor, WithoutLoopsTheWorkerEndsButStaysActiveUntilStopped)
{
    Orx::CTimedLoopProcessor processor;
    EXPECT_FALSE(processor.processorActive());
    processor.runControlLoops();
    // The call reports a processor that was started and not yet stopped, not whether its worker
    // still has anything to do.
    EXPECT_TRUE(processor.processorActive());
    processor.stopControlLoops();
    EXPECT_FALSE(processor.processorActive());
    processor.stopControlLoops();
}

TEST(TimedLoopProcessor, LoopsShareOneWorkerAndNeverOverlap)
{
    std::atomic<int> inCycle{0};
    Orx::CTimedLoopProcessor processor;
    // Cycles of 3 ms every 2 ms and of 2 ms every 3 ms keep both loops due nearly all the time, so
    // separate workers would soon overlap. The shared counter lets one loop notice the other
    // inside its cycle.
    auto first = std::make_shared<CTestLoop>(2, 3ms, &inCycle);
    auto second = std::make_shared<CTestLoop>(3, 2ms, &inCycle);
    processor.addControlLoop(first);
    processor.addControlLoop(second);
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*first, 20));
    ASSERT_TRUE(cycled(*second, 20));
    processor.stopControlLoops();
    EXPECT_FALSE(first->overlapped());
    EXPECT_FALSE(second->overlapped());
    EXPECT_EQ(first->cycleThread(), second->cycleThread());
    EXPECT_NE(std::this_thread::get_id(), first->cycleThread());
}

TEST(TimedLoopProcessor, NoCycleStartsAfterStopReturns)
{
    Orx::CTimedLoopProcessor processor;
    auto fast = std::make_shared<CTestLoop>(1);
    // Cycles of 20 ms at a sample time of 5 ms keep the worker busy, so the stop very likely
    // arrives in the middle of a cycle.
    auto slow = std::make_shared<CTestLoop>(5, 20ms);
    processor.addControlLoop(fast);
    processor.addControlLoop(slow);
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*slow, 2));
    processor.stopControlLoops();
    // Taken after the stop returned: a cycle that began earlier and ended while the stop waited is
    // allowed, a later start is not.
    const Clock::time_point stopped = Clock::now();
    EXPECT_FALSE(processor.processorActive());
    const std::size_t fastCycles = fast->cycleStarts().size();
    std::this_thread::sleep_for(30ms);   // time for a cycle that must not come
    EXPECT_EQ(fastCycles, fast->cycleStarts().size());
    for (const auto& start : fast->cycleStarts())
        EXPECT_LT(start, stopped);
    for (const auto& start : slow->cycleStarts())
        EXPECT_LT(start, stopped);
}

TEST(TimedLoopProcessor, ASecondRunWhileRunningArmsNothingTwice)
{
    CObservedProcessor processor;
    auto loop = std::make_shared<CTestLoop>(2);
    processor.addControlLoop(loop);
    processor.runControlLoops();
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*loop, 20));
    processor.stopControlLoops();
    const auto rearms = processor.rearms(loop.get());
    // Twenty cycles guarantee only nineteen re-arms, since the stop may come before the last one.
    ASSERT_GE(rearms.size(), 19u);
    // One chain of expiries: a second arming would interleave another.
    for (std::size_t i = 1; i < rearms.size(); ++i)
        ASSERT_EQ(rearms[i - 1].nextExpiry, rearms[i].cycleExpiry) << i;
}

TEST(TimedLoopProcessor, ALoopAddedWhileRunningStartsWithTheNextRun)
{
    Orx::CTimedLoopProcessor processor;
    auto running = std::make_shared<CTestLoop>(2);
    auto added = std::make_shared<CTestLoop>(2);
    processor.addControlLoop(running);
    processor.runControlLoops();
    processor.addControlLoop(added);
    // Both loops have the same sample time, so ten cycles of this one leave ample time for the
    // added loop to cycle, had it been armed.
    ASSERT_TRUE(cycled(*running, 10));
    EXPECT_EQ(0, added->cycles());
    processor.stopControlLoops();
    processor.runControlLoops();
    EXPECT_TRUE(cycled(*added, 1));
}

TEST(TimedLoopProcessor, StoppingDoesNotWaitForALongSampleTime)
{
    auto slow = std::make_shared<CTestLoop>(60000);
    Orx::CTimedLoopProcessor processor;
    processor.addControlLoop(slow);
    processor.runControlLoops();
    Clock::time_point start = Clock::now();
    processor.stopControlLoops();
    EXPECT_LT(Clock::now() - start, 30s);   // a wait for the expiry would take 60 s
    EXPECT_EQ(0, slow->cycles());

    // The destructor has to end the long wait as well, here without a stop call before it.
    auto destroyed = std::make_unique<Orx::CTimedLoopProcessor>();
    destroyed->addControlLoop(slow);
    destroyed->runControlLoops();
    start = Clock::now();
    destroyed.reset();
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST(TimedLoopProcessor, StoppingFromTheWorkerFailsWithTheSelfJoinText)
{
    Orx::CTimedLoopProcessor processor;
    auto loop = std::make_shared<CTestLoop>(1);
    std::mutex mutex;
    std::string text;
    // The callback runs inside a cycle, hence on the worker, where stopping would make the thread
    // join itself. The exception is caught here so that its text can be checked.
    loop->setOnCycle([&] {
        try {
            processor.stopControlLoops();
        } catch (const std::exception& error) {
            std::lock_guard<std::mutex> lock(mutex);
            text = error.what();
        }
    });
    processor.addControlLoop(loop);
    processor.runControlLoops();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !text.empty();
    }));
    EXPECT_NE(std::string::npos, text.find("boost thread: trying joining itself")) << text;
    // The refused stop leaves the processor active, so the test thread can still stop it properly.
    EXPECT_TRUE(processor.processorActive());
    // Cleared first, so that later cycles do not call stop while the test thread is joining the
    // worker.
    loop->setOnCycle({});
    processor.stopControlLoops();
    EXPECT_FALSE(processor.processorActive());
}

enum class eRearm
{
    OnGrid,          // ended before its successor's point: that point
    RanThrough,      // running when that point passed: a period after its end
    WokenLate        // started after that point: the next point still ahead
};

// Which rule placed the next expiry; fails the test when none did.
eRearm classify(const Orx::CLoopRearm& r, Clock::duration period)
{
    // With an expiry at 100 and a period of 10, the successor's point is 110. A cycle ending at
    // 105 gives 110; one running from 100 to 115 gives 125; one running from 113 to 114 gives 120.
    const Clock::time_point onGrid = r.cycleExpiry + period;
    if (r.cycleEnded <= onGrid) {
        EXPECT_EQ(onGrid, r.nextExpiry);
        return eRearm::OnGrid;
    }
    if (r.cycleStarted <= onGrid) {
        EXPECT_EQ(r.cycleEnded + period, r.nextExpiry);
        return eRearm::RanThrough;
    }
    // Exactly one grid point lies after the end and no more than a period ahead, so these bounds
    // and the remainder check together fix the expiry.
    EXPECT_GT(r.nextExpiry, r.cycleEnded);
    EXPECT_LE(r.nextExpiry - r.cycleEnded, period);
    EXPECT_EQ(Clock::duration::zero(), (r.nextExpiry - r.cycleExpiry) % period);
    return eRearm::WokenLate;
}

TEST(TimedLoopProcessor, CyclesStayOnTheGridOfSampleTimes)
{
    // 10 ms period, 5 ms cycles: each expiry is the previous one + 10 ms
    // unless the machine woke the worker late.
    CObservedProcessor processor;
    auto loop = std::make_shared<CTestLoop>(10, 5ms);
    processor.addControlLoop(loop);
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*loop, 21));
    processor.stopControlLoops();
    const auto rearms = processor.rearms(loop.get());
    ASSERT_GE(rearms.size(), 20u);
    int onGrid = 0;
    for (std::size_t i = 0; i < rearms.size(); ++i) {
        if (i > 0) {
            ASSERT_EQ(rearms[i - 1].nextExpiry, rearms[i].cycleExpiry) << i;
        }
        if (classify(rearms[i], 10ms) == eRearm::OnGrid)
            ++onGrid;
    }
    // A loaded machine may wake the worker late, so one cycle on the grid is enough; classify()
    // has already checked the rule for each record.
    EXPECT_GT(onGrid, 0);
}

TEST(TimedLoopProcessor, ACycleRunningPastItsSuccessorsPointIsFollowedAFullSampleTimeAfterItEnded)
{
    CObservedProcessor processor;
    // Even a cycle that starts exactly at its expiry ends 5 ms past the successor's point, so
    // OnGrid is impossible on any machine. With an expiry at 0 it ends at 15 and the next expiry
    // is 25.
    auto loop = std::make_shared<CTestLoop>(10, 15ms);
    processor.addControlLoop(loop);
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*loop, 6));
    processor.stopControlLoops();
    const auto rearms = processor.rearms(loop.get());
    ASSERT_GE(rearms.size(), 5u);
    int ranThrough = 0;
    for (const Orx::CLoopRearm& r : rearms) {
        EXPECT_NE(eRearm::OnGrid, classify(r, 10ms));
        if (classify(r, 10ms) == eRearm::RanThrough)
            ++ranThrough;
    }
    EXPECT_GT(ranThrough, 0);
}

TEST(TimedLoopProcessor, ALoopDelayedByAnotherKeepsItsGridAndCatchesNothingUp)
{
    // The 25 ms cycles of one loop make the other, 10 ms loop wake late.
    CObservedProcessor processor;
    // If this loop runs from 30 to 55, the other loop's expiry at 40 is served only at 55, past
    // its successor's point 50. Its next expiry is then 60, and the cycle for 50 is dropped.
    auto slow = std::make_shared<CTestLoop>(30, 25ms);
    auto delayed = std::make_shared<CTestLoop>(10);
    processor.addControlLoop(slow);
    processor.addControlLoop(delayed);
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*slow, 4));
    processor.stopControlLoops();
    const auto rearms = processor.rearms(delayed.get());
    ASSERT_GE(rearms.size(), 3u);
    int wokenLate = 0;
    for (const Orx::CLoopRearm& r : rearms) {
        if (classify(r, 10ms) == eRearm::WokenLate)
            ++wokenLate;
    }
    EXPECT_GT(wokenLate, 0);
    // Never two cycles closer than a period: nothing was caught up.
    for (std::size_t i = 1; i < rearms.size(); ++i)
        EXPECT_GE(rearms[i].cycleExpiry - rearms[i - 1].cycleExpiry, 10ms);
}

TEST(TimedLoopProcessor, AThrowingCycleIsReportedSparinglyAndEverythingKeepsRunning)
{
    CLogCapture log("ExceptionLogger");
    Orx::CTimedLoopProcessor processor;
    auto failing = std::make_shared<CTestLoop>(1);
    auto healthy = std::make_shared<CTestLoop>(1);
    failing->setFailure("boom");
    processor.addControlLoop(failing);
    processor.addControlLoop(healthy);
    const Clock::time_point started = Clock::now();
    processor.runControlLoops();
    ASSERT_TRUE(waitFor([&] { return log.countContaining("boom (repeated ") > 0; }, 20s));
    // This loop shares the worker with the failing one, so an exception that ended the event loop
    // would stop it too.
    ASSERT_TRUE(cycled(*healthy, 50));
    const int failures = failing->cycles();
    ASSERT_TRUE(cycled(*failing, failures + 10));   // still armed
    processor.stopControlLoops();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    EXPECT_EQ(1, log.count("Exception std::runtime_error thrown: boom"));
    const int records = log.countContaining("thrown: boom");
    EXPECT_GE(records, 2);
    // Allows about one record a second: a run of 1.4 s may give 1 + 2 = 3, although a 1 ms loop
    // can fail over a thousand times in it.
    EXPECT_LE(records, static_cast<int>(seconds) + 2);
}

TEST(TimedLoopProcessor, ABrokenWaitIsLoggedAndUnarmsOnlyItsLoop)
{
    CLogCapture log("ExceptionLogger");
    CObservedProcessor processor;
    auto broken = std::make_shared<CTestLoop>(2);
    auto healthy = std::make_shared<CTestLoop>(2);
    processor.addControlLoop(broken);
    processor.addControlLoop(healthy);
    processor.runControlLoops();
    ASSERT_TRUE(cycled(*broken, 3));
    // Index 0 is the broken loop, since it was added first.
    processor.breakWait(0);
    ASSERT_TRUE(waitFor([&] { return log.countContaining("Exception std::runtime_error thrown: ") == 1; }));
    // Read after the log record, when the loop is no longer armed, so this count must not grow
    // until the next run.
    const int brokenCycles = broken->cycles();
    ASSERT_TRUE(cycled(*healthy, healthy->cycles() + 10));
    EXPECT_EQ(brokenCycles, broken->cycles());
    processor.stopControlLoops();
    // A new run arms it again.
    processor.runControlLoops();
    EXPECT_TRUE(cycled(*broken, brokenCycles + 1));
    processor.stopControlLoops();
}

TEST(TimedLoopProcessor, ZeroOrNegativeSampleTimesRunBackToBackWithOneWarning)
{
    for (int sampleTime : {0, -5}) {
        // Created anew for each sample time, so the single warning expected below belongs to that
        // value alone, however many cycles have run.
        CLogCapture log("LocalLogger");
        Orx::CTimedLoopProcessor processor;
        auto loop = std::make_shared<CTestLoop>(sampleTime);
        processor.addControlLoop(loop);
        processor.runControlLoops();
        ASSERT_TRUE(cycled(*loop, 200));
        processor.stopControlLoops();
        EXPECT_EQ(1, log.count("Control loop OrxTest::CTestLoop has a sample time of " + std::to_string(sampleTime)
                               + " ms: its cycles run back to back"));
    }
}

TEST(TimedLoopProcessor, ParameterChangesRaceNoCycle)
{
    // A client changes the sample time while the worker re-arms the loop.
    auto loop = std::make_shared<Orx::CPIDControlLoop>();
    auto input = std::make_shared<CScriptedInput>(1.0);
    loop->setInput(input);
    loop->setOutput(std::make_shared<CRecordingOutput>());
    loop->writeSetpoint(2.0);
    loop->setEnabled(true);
    Orx::CTimedLoopProcessor processor;
    processor.addControlLoop(loop);
    processor.runControlLoops();
    for (int i = 0; i < 100; ++i) {
        // The last value is the sample time, 20 for odd i and 21 for even i. The final round has i
        // = 99, so the loop must end at 20 ms.
        Orx::CPIDParameters set({1.0, 1.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 0.0, i % 2 ? 20.0 : 21.0}, "p");
        loop->setParameters(set);
        loop->writeSetpoint(i);
        std::this_thread::yield();
    }
    // The hundred changes may be over before the worker has cycled much, so wait until it has
    // demonstrably read the input.
    ASSERT_TRUE(waitFor([&] { return input->readCount() >= 3; }));
    processor.stopControlLoops();
    EXPECT_EQ(20, loop->sampleTime_ms());
}
