// Batch dosing through the pump C API: the list of each pump (add, find,
// read, remove, clear), processing that doses when entries fall due, and
// batches that end with their configuration.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "orlix/core/Environment.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "zub/DateTime.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace OrxTest {
namespace {

using namespace std::chrono_literals;

// 2040-01-01 00:00:00 UTC: beyond the signed 32-bit range of C time values.
const uint32_t kIn2040 = 2208988800u;

// The start values differ from what the tests store, so a field the library leaves unwritten is
// noticed: an entry without repeats must bring repeatCount from 1 to 0.
struct CEntryParameters
{
    double volume = -1;
    double flow = -1;
    uint32_t startTime = 1;
    uint32_t repeatCount = 1;
    uint32_t period = 1;
};

// A failed read is reported with the last-error text and gives back the start values, so the
// caller's comparison fails as well.
CEntryParameters parametersOf(long long entry)
{
    CEntryParameters p;
    EXPECT_EQ(OXP_GetBatchEntryParam(entry, &p.volume, &p.flow, &p.startTime, &p.repeatCount,
                                     &p.period),
              0)
        << lastError();
    return p;
}

// Time in seconds from the library's own clock, on the same scale as the start times of entries.
uint32_t now()
{
    uint32_t time = 0;
    EXPECT_EQ(OXB_GetCurrentTime(&time), 0);
    return time;
}

class BatchTest : public CPumpApiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps")));
        syringe = pumpNamed("Syringe");
        roller = pumpNamed("Roller");
        // Only the syringe needs a flow unit, as no test adds an entry to the roller.
        ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 1), 0);
    }

    dev_hdl syringe = 0;
    dev_hdl roller = 0;
    // Far enough ahead that entries stay in the list until a test removes them.
    const uint32_t start = 2000000000u;  // 2033-05-18
};

TEST_F(BatchTest, EntriesAreAddedFoundReadAndRemoved)
{
    EXPECT_EQ(OXP_GetBatchListSize(syringe), 0);
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.2, start, 3, 90), 0) << lastError();
    // A period of 4000000000 is above 2147483647, so it would come back changed if it passed
    // through a signed 32-bit value.
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.3, 0.4, start + 10, 0, 4000000000u), 0);
    EXPECT_EQ(OXP_GetBatchListSize(syringe), 2);

    long long entry = 0;
    ASSERT_EQ(OXP_GetBatchEntry(syringe, start, &entry), 0);
    const CEntryParameters first = parametersOf(entry);
    EXPECT_EQ(first.volume, 0.1);
    EXPECT_EQ(first.flow, 0.2);
    EXPECT_EQ(first.startTime, start);
    EXPECT_EQ(first.repeatCount, 3u);
    EXPECT_EQ(first.period, 90u);
    ASSERT_EQ(OXP_GetBatchEntry(syringe, start + 10, &entry), 0);
    EXPECT_EQ(parametersOf(entry).period, 4000000000u);

    CLogCapture api("CApiLogger");
    OXB_SetLastErrorString("before");
    EXPECT_EQ(OXP_RemoveBatchEntry(syringe, start), 0);
    // The same start time again: the entry is gone, so the second removal finds nothing.
    EXPECT_EQ(OXP_RemoveBatchEntry(syringe, start), -2);
    EXPECT_EQ(OXP_GetBatchListSize(syringe), 1);
    entry = 7;
    EXPECT_EQ(OXP_GetBatchEntry(syringe, start, &entry), -2);
    EXPECT_EQ(entry, 0);
    const std::string record =
        "No dosage task with start time " + Zub::CDateTime(start).toString() + " found.";
    // One record from the second removal and one from the look-up after it.
    EXPECT_EQ(api.count(record), 2);
    // An unknown start time is told by the result and the log, not by the last-error string.
    EXPECT_EQ(lastError(), "before");

    EXPECT_EQ(OXP_ClearBatchList(syringe), 0);
    EXPECT_EQ(OXP_GetBatchListSize(syringe), 0);
}

TEST_F(BatchTest, EachPumpHasItsOwnList)
{
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.2, start, 0, 0), 0);
    EXPECT_EQ(OXP_GetBatchListSize(roller), 0);
    EXPECT_EQ(OXP_GetBatchListSize(syringe), 1);
    long long entry = 7;
    EXPECT_EQ(OXP_GetBatchEntry(roller, start, &entry), -2);
    // The roller's list is empty, yet processing starts and counts as running until it is stopped.
    ASSERT_EQ(OXP_StartBatchProcessing(roller), 0);
    EXPECT_EQ(OXP_IsBatchRunning(roller), 1);
    EXPECT_EQ(OXP_IsBatchRunning(syringe), 0);
    EXPECT_EQ(OXP_StopBatchProcessing(roller), 0);
    EXPECT_EQ(OXP_IsBatchRunning(roller), 0);
}

TEST_F(BatchTest, IndexCountsInStartTimeOrderAndEndsWithTheList)
{
    // The latest entry is added first, so order by time and order of adding differ. Volumes 0.2,
    // 0.1, 0.3 come back as 0.1, 0.3, 0.2: by start time, and as added where times are equal.
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.2, 0.1, start + 5, 0, 0), 0);
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.1, start, 0, 0), 0);
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.3, 0.1, start, 0, 0), 0);
    long long entry = 0;
    std::vector<double> volumes;
    for (uint32_t index = 0; index < 3; ++index) {
        ASSERT_EQ(OXP_GetBatchEntryAtIndex(syringe, index, &entry), 0);
        volumes.push_back(parametersOf(entry).volume);
    }
    EXPECT_EQ(volumes, (std::vector<double>{0.1, 0.3, 0.2}));
    // A shared start time finds the first added.
    ASSERT_EQ(OXP_GetBatchEntry(syringe, start, &entry), 0);
    EXPECT_EQ(parametersOf(entry).volume, 0.1);

    entry = 7;
    EXPECT_EQ(OXP_GetBatchEntryAtIndex(syringe, 3, &entry), -513);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(lastError(), "Invalid batch entry index 3 (list size: 3)");
}

TEST_F(BatchTest, OnlyEntriesOfAListAreRead)
{
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.2, start, 0, 0), 0);
    long long entry = 0;
    ASSERT_EQ(OXP_GetBatchEntry(syringe, start, &entry), 0);
    ASSERT_EQ(OXP_RemoveBatchEntry(syringe, start), 0);

    // A removed entry, the null handle and the handle of a pump, which is valid but of another
    // kind.
    for (long long stale : {entry, 0LL, static_cast<long long>(syringe)}) {
        CEntryParameters p;
        EXPECT_EQ(OXP_GetBatchEntryParam(stale, &p.volume, &p.flow, &p.startTime, &p.repeatCount,
                                         &p.period),
                  -22);
        EXPECT_EQ(lastError(), "The given handle is not a batch entry handle.");
        EXPECT_EQ(p.volume, -1);
        EXPECT_EQ(p.period, 1u);
    }
}

TEST_F(BatchTest, NextDosageTimeIsUnsignedBeyond2038)
{
    // 0 stands for an empty list.
    EXPECT_EQ(OXP_GetNextDosageTime(syringe), 0);
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.2, kIn2040, 0, 0), 0);
    // 2208988800 is above 2147483647 and would turn negative in a signed 32-bit value. The
    // comparison needs a long of 64 bits.
    EXPECT_EQ(OXP_GetNextDosageTime(syringe), static_cast<long>(kIn2040));
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.2, start, 0, 0), 0);
    // The earlier entry comes next although it was added later.
    EXPECT_EQ(OXP_GetNextDosageTime(syringe), static_cast<long>(start));

    long long entry = 0;
    ASSERT_EQ(OXP_GetBatchEntry(syringe, kIn2040, &entry), 0);
    EXPECT_EQ(parametersOf(entry).startTime, kIn2040);
}

TEST_F(BatchTest, EntryDueInTwoSecondsDoses)
{
    // Two seconds leave time to add the entry and start processing before it falls due.
    const uint32_t due = now() + 2;
    ASSERT_EQ(OXP_AddBatchEntry(syringe, 0.1, 0.1, due, 0, 0), 0);
    EXPECT_EQ(OXP_GetNextDosageTime(syringe), static_cast<long>(due));
    ASSERT_EQ(OXP_StartBatchProcessing(syringe), 0);
    EXPECT_EQ(OXP_IsBatchRunning(syringe), 1);

    // Its one dosage due, the entry leaves the list; the dosage runs on.
    ASSERT_TRUE(waitFor([&] { return OXP_GetBatchListSize(syringe) == 0; }, 15000ms));
    // The entry must not have left the list early.
    EXPECT_GE(now(), due);
    // A pump that has not begun is not pumping either, so the level is tested too: it starts at
    // 1.0 and ends near 0.9, and below 0.95 the dosage has surely begun.
    ASSERT_TRUE(waitFor([&] {
        double level = 1.0;
        return OXP_GetFillLevel(syringe, &level) == 0 && level < 0.95
               && OXP_IsPumping(syringe) == 0;
    }, 15000ms));
    double dosed = 0;
    ASSERT_EQ(OXP_GetDosedVolume(syringe, &dosed), 0);
    EXPECT_NEAR(dosed, 0.1, 1e-9);
    EXPECT_EQ(OXP_GetNextDosageTime(syringe), 0);
    EXPECT_EQ(OXP_StopBatchProcessing(syringe), 0);
}

// A batch that doses every second, with its first dosage made.
void runBatchEverySecond(dev_hdl pump)
{
    double before = 0;
    ASSERT_EQ(OXP_GetFillLevel(pump, &before), 0);
    // Due at once, then 50 repeats a second apart. That outlasts the wait of at most 15 seconds
    // below, so the batch is still running when the caller ends it.
    ASSERT_EQ(OXP_AddBatchEntry(pump, 0.01, 0.1, now(), 50, 1), 0);
    ASSERT_EQ(OXP_StartBatchProcessing(pump), 0);
    ASSERT_TRUE(waitFor([&] {
        double level = before;
        return OXP_GetFillLevel(pump, &level) == 0 && level < before;
    }, 15000ms));
}

TEST_F(BatchTest, CloseEndsARunningBatchAndTheNextConfigurationStartsEmpty)
{
    // The ASSERTs in the helper leave only the helper; this wrapper ends the test too.
    ASSERT_NO_FATAL_FAILURE(runBatchEverySecond(syringe));
    ASSERT_EQ(OXB_Close(), 0);

    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps")));
    // Looked up again, since the old handle belongs to the closed configuration.
    const dev_hdl again = pumpNamed("Syringe");
    EXPECT_EQ(OXP_GetBatchListSize(again), 0);
    EXPECT_EQ(OXP_IsBatchRunning(again), 0);
    EXPECT_EQ(OXP_GetNextDosageTime(again), 0);
    double level = 0;
    ASSERT_EQ(OXP_GetFillLevel(again, &level), 0);
    // The new syringe is full again, with nothing carried over from the doses before.
    EXPECT_EQ(level, 1.0);
}

TEST_F(BatchTest, ShutdownWithoutDisconnectEndsARunningBatchToo)
{
    ASSERT_NO_FATAL_FAILURE(runBatchEverySecond(syringe));
    // A class-layer client may shut down without disconnecting first.
    Orx::CEnvironment::getInstance()->shutdown();

    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps")));
    const dev_hdl again = pumpNamed("Syringe");
    EXPECT_EQ(OXP_GetBatchListSize(again), 0);
    EXPECT_EQ(OXP_IsBatchRunning(again), 0);
}

TEST_F(BatchTest, DisconnectStopsTheBatchBeforeThePumpsGo)
{
    ASSERT_NO_FATAL_FAILURE(runBatchEverySecond(syringe));
    Orx::CEnvironment::getInstance()->disconnect();
    // Disconnecting leaves the pumps in place, so the old handle still answers: 0 for a stopped
    // batch, not a refusal.
    EXPECT_EQ(OXP_IsBatchRunning(syringe), 0);
    EXPECT_EQ(OXP_GetBatchListSize(syringe), 0);
}

} // namespace
} // namespace OrxTest
