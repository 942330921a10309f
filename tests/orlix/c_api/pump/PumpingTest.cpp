// Dosing through the pump C API on simulated syringe and peristaltic pumps:
// units, dispensing and aspirating with their states and volumes, flows,
// the drive state, valves, and calls from several threads at once.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "orlix/device/valve/IValve.h"
#include "tests/support/WaitFor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace OrxTest {
namespace {

using namespace std::chrono_literals;

// The simulated drives count whole seconds: a move of a second ends within two.
const auto kMoveLimit = 15000ms;

// Starts the simulated pumps anew for each test and sets the syringe to millilitres and
// millilitres per second. The plain numbers in the tests are in these units: 0.25 at a flow of
// 0.25 is a move of one second.
class PumpingTest : public CPumpApiTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_pumps")));
        syringe = pumpNamed("Syringe");
        ASSERT_EQ(OXP_SetVolumeUnit(syringe, -3, 68), 0);
        ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 1), 0);
    }

    // Takes any C API getter of this signature. The start value is far outside the expected
    // results, so a getter that leaves it unwritten makes the caller's comparison fail as well.
    static double read(long (*getter)(dev_hdl, double*), dev_hdl pump)
    {
        double value = -1e9;
        EXPECT_EQ(getter(pump, &value), 0) << lastError();
        return value;
    }

    bool waitUntilStopped() const
    {
        // Only an answer of 0 counts as stopped. A negative error code keeps the wait going until
        // the limit, so it cannot pass for a finished move.
        return waitFor([this] { return OXP_IsPumping(syringe) == 0; }, kMoveLimit);
    }

    dev_hdl syringe = 0;
};

TEST_F(PumpingTest, UnitsRoundTrip)
{
    int32_t prefix = 0, unit = 0, timeBase = 0;
    // A time base of 60 seconds means per minute; 1 means per second.
    ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 60), 0);
    ASSERT_EQ(OXP_GetFlowUnit(syringe, &prefix, &unit, &timeBase), 0);
    EXPECT_EQ(prefix, -3);
    EXPECT_EQ(unit, 68);
    EXPECT_EQ(timeBase, 60);

    ASSERT_EQ(OXP_SetVolumeUnit(syringe, 0, 68), 0);
    ASSERT_EQ(OXP_GetVolumeUnit(syringe, &prefix, &unit), 0);
    EXPECT_EQ(prefix, 0);
    EXPECT_EQ(unit, 68);
    // One litre: the syringe holds a thousandth of it.
    EXPECT_NEAR(read(OXP_GetVolumeMax, syringe), 0.001, 1e-12);

    // The prefix travels as a signed byte: 253 is -3.
    ASSERT_EQ(OXP_SetVolumeUnit(syringe, 253, 68), 0);
    ASSERT_EQ(OXP_GetVolumeUnit(syringe, &prefix, &unit), 0);
    EXPECT_EQ(prefix, -3);
    EXPECT_NEAR(read(OXP_GetVolumeMax, syringe), 1.0, 1e-9);

    // Millilitres per minute reach the same flows sixty times larger.
    ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 1), 0);
    const double perSecond = read(OXP_GetFlowRateMax, syringe);
    ASSERT_EQ(OXP_SetFlowUnit(syringe, -3, 68, 60), 0);
    // The tolerance grows with the flow, so the check stays relative whatever the pump's maximum
    // is.
    EXPECT_NEAR(read(OXP_GetFlowRateMax, syringe), 60.0 * perSecond, 1e-9 * perSecond);
}

TEST_F(PumpingTest, DispenseRunsUntilTheVolumeIsDosed)
{
    // The simulated syringe starts full, which is why the tests here can dispense at once.
    EXPECT_NEAR(read(OXP_GetFillLevel, syringe), 1.0, 1e-9);
    ASSERT_EQ(OXP_Dispense(syringe, 0.25, 0.25), 0) << lastError();
    // Asked right after the call, while the move of one second is still under way.
    EXPECT_EQ(OXP_IsPumping(syringe), 1);
    EXPECT_NEAR(read(OXP_GetTargetVolume, syringe), 0.25, 1e-9);
    ASSERT_TRUE(waitUntilStopped());
    EXPECT_NEAR(read(OXP_GetDosedVolume, syringe), 0.25, 1e-9);
    EXPECT_NEAR(read(OXP_GetFillLevel, syringe), 0.75, 1e-9);
    EXPECT_EQ(read(OXP_GetFlowIs, syringe), 0.0);
}

TEST_F(PumpingTest, AspirateIsPumpVolumeOfTheNegatedVolume)
{
    // A full syringe cannot take anything in, so half is dispensed first. The level then goes from
    // 0.5 to 0.7 and to 0.9.
    ASSERT_EQ(OXP_Dispense(syringe, 0.5, 0.5), 0) << lastError();
    ASSERT_TRUE(waitUntilStopped());

    ASSERT_EQ(OXP_Aspirate(syringe, 0.2, 0.2), 0) << lastError();
    EXPECT_NEAR(read(OXP_GetTargetVolume, syringe), -0.2, 1e-9);
    ASSERT_TRUE(waitUntilStopped());
    EXPECT_NEAR(read(OXP_GetDosedVolume, syringe), -0.2, 1e-9);
    EXPECT_NEAR(read(OXP_GetFillLevel, syringe), 0.7, 1e-9);

    ASSERT_EQ(OXP_PumpVolume(syringe, -0.2, 0.2), 0) << lastError();
    EXPECT_NEAR(read(OXP_GetTargetVolume, syringe), -0.2, 1e-9);
    ASSERT_TRUE(waitUntilStopped());
    // The dosed volume counts from the start of each move: it is -0.2 again, not -0.4 for both
    // moves together.
    EXPECT_NEAR(read(OXP_GetDosedVolume, syringe), -0.2, 1e-9);
    EXPECT_NEAR(read(OXP_GetFillLevel, syringe), 0.9, 1e-9);
}

TEST_F(PumpingTest, FlowRunsUntilStoppedAndIsMeasuredAtTheDrive)
{
    // At 0.1 ml/s the full millilitre would last ten seconds, so the pump is still running when
    // the flow is read and only the stop call ends it.
    ASSERT_EQ(OXP_GenerateFlow(syringe, 0.1), 0) << lastError();
    EXPECT_EQ(OXP_IsPumping(syringe), 1);
    EXPECT_NEAR(read(OXP_GetFlowIs, syringe), 0.1, 1e-9);
    ASSERT_EQ(OXP_StopPumping(syringe), 0) << lastError();
    ASSERT_TRUE(waitUntilStopped());
    EXPECT_EQ(read(OXP_GetFlowIs, syringe), 0.0);
    // A flow without a set volume leaves no target volume behind.
    EXPECT_EQ(read(OXP_GetTargetVolume, syringe), 0.0);
}

TEST_F(PumpingTest, DriveStateReachesTheDrive)
{
    ASSERT_EQ(OXP_Enable(syringe), 0);
    EXPECT_EQ(OXP_IsEnabled(syringe), 1);
    ASSERT_EQ(OXP_Disable(syringe), 0);
    EXPECT_EQ(OXP_IsEnabled(syringe), 0);
    EXPECT_EQ(OXP_IsInFaultState(syringe), 0);
    // Clearing must succeed even when there is no fault to clear.
    EXPECT_EQ(OXP_ClearFault(syringe), 0);
}

TEST_F(PumpingTest, PumpWithoutValveAnswersMinus19Quietly)
{
    OXB_SetLastErrorString("before");
    EXPECT_EQ(OXP_HasValve(syringe), 0);
    dev_hdl valve = 7;
    // The preset 7 must become 0, and the last error must stay as it was: having no valve is an
    // ordinary answer here.
    EXPECT_EQ(OXP_GetValveHandle(syringe, &valve), -19);
    EXPECT_EQ(valve, 0);
    EXPECT_EQ(lastError(), "before");
}

TEST_F(PumpingTest, CallsFromSeveralThreadsWhileThePumpDoses)
{
    std::atomic<bool> done{false};
    // The readers only count their failures; the test's own thread checks the sum after joining
    // them.
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                double value = 0;
                // The pumping query answers 0 or 1, so only a negative value is an error, while
                // the getters report success as 0.
                if (OXP_IsPumping(syringe) < 0 || OXP_GetDosedVolume(syringe, &value) != 0
                    || OXP_GetFillLevel(syringe, &value) != 0)
                    ++failures;
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    // EXPECT rather than ASSERT from here to the joins: an early return would destroy threads that
    // are still joinable, which ends the whole program.
    EXPECT_EQ(OXP_Dispense(syringe, 0.1, 0.1), 0) << lastError();
    EXPECT_TRUE(waitUntilStopped());
    // Must come before the joins, because the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(failures.load(), 0);
}

using ValveTest = CPumpApiTest;

TEST_F(ValveTest, PumpHandsOutItsValve)
{
    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_lab"), false));
    const dev_hdl pump = pumpNamed("LabPump");
    EXPECT_EQ(OXP_HasValve(pump), 1);
    dev_hdl valve = 0;
    ASSERT_EQ(OXP_GetValveHandle(pump, &valve), 0);
    // The C API must hand out the handle of the very object that the valve name server knows by
    // that name.
    EXPECT_EQ(valve, handleOf(Orx::IValve::NameServer.lookup("LabValve")));
}

} // namespace
} // namespace OrxTest
