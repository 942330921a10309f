// Force monitoring of a fourth-generation syringe pump: the force
// configuration, an overload produced with monitoring on and resolved by
// backing off, the release of the safety stop, and how switching monitoring
// off and on changes the safety stop and the enabled state. Every loop that
// waits for the drive or an operator ends after a time limit with a failure
// of its own, so the program never waits for ever.
#define BOOST_TEST_MODULE scenario_vantis_forcemon
#include "orlix/c_api/scenarios/ScenarioFrame.h"

namespace {

const char* const kDefaultConfigFolder = "config/testconfig_bremasdk";
// How long a loop waits for the drive (an overload, a lower force) or for an
// operator to release the safety stop.
const unsigned kLoopLimitMs = 10000;

int Result = 0;
// The helpers below use this handle next to their Pump parameter. Their callers pass this same
// handle, so both mean one pump; passing another would mix two devices.
dev_hdl PumpHandle = 0;

std::string resultMessage()
{
    return Result < 0 ? Scenario::errorString(Result) : std::string("Result");
}

// Ends the test case after the time limit, with the pump stopped.
void failAfterLimit(dev_hdl Pump, const char* Text)
{
    // The stop has to come first: BOOST_FAIL leaves the test case by an exception, so nothing
    // after it would run and the flow would continue.
    OXP_StopPumping(Pump);
    BOOST_FAIL(Text);
}

// Shows the force every 500 ms until the safety stop reads active (or its
// read fails); a failed force read while the stop is inactive fails with
// FailText.
void watchForceUntilSafetyStop(dev_hdl Pump, const char* FailText, const char* LimitText)
{
    // Starts afresh with each call, so every phase that uses this helper has the full 10 s. With
    // 500 ms between readings that allows about 20 passes.
    Zub::CPollingTimer Limit(kLoopLimitMs);
    int SafetyStopActive = 0;
    do {
        // Read before the force, because this value decides what a failed force read means: with a
        // nonzero value the loop simply ends, with 0 the case fails.
        SafetyStopActive = static_cast<int>(OXP_IsForceSafetyStopActive(Pump));
        double Force = 0.0;
        Result = OXP_ReadForceSensor(Pump, &Force);
        if (Result < 0) {
            if (SafetyStopActive != 0)
                break;
            BOOST_FAIL(FailText);
        }
        BOOST_TEST_MESSAGE("Current force: " << Force);
        // The limit applies while the stop still reads inactive, so a stop found on a late pass
        // counts as reached.
        if (SafetyStopActive == 0 && Limit.isExpired())
            failAfterLimit(Pump, LimitText);
        Zub::CThread::sleep(500);
    } while (SafetyStopActive == 0);
}

// Switches monitoring on, then pushes at a slow, constant flow until the safety stop responds. The
// stop has to read inactive at the start, or the loop would end without a new overload.
void produceForceOverload(dev_hdl Pump)
{
    BOOST_TEST_MESSAGE("Producing force overload...");
    Result = OXP_EnableForceMonitoring(Pump, 1);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    Result = OXP_IsForceSafetyStopActive(Pump);
    BOOST_CHECK_EQUAL(Result, 0);
    double MaxFlow = 0.0;
    Result = OXP_GetFlowRateMax(PumpHandle, &MaxFlow);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    // One hundredth of the maximum makes the force rise slowly: a maximum of 6 gives a flow of
    // 0.06.
    Result = OXP_GenerateFlow(Pump, MaxFlow / 100);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    watchForceUntilSafetyStop(Pump, "Failed to generate force overload",
                              "No force overload within 10 s");
}

// Backs off in two stages with the same flow: first with monitoring off, until
// watchForceUntilSafetyStop returns, then with monitoring on again, until the force reads 0.04 kN
// or less.
void resolveForceOverload(dev_hdl Pump)
{
    BOOST_TEST_MESSAGE("Resolving force overload...");
    Result = OXP_EnableForceMonitoring(Pump, 0);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    Result = OXP_IsForceSafetyStopActive(Pump);
    BOOST_CHECK_EQUAL(Result, 0);
    double MaxFlow = 0.0;
    Result = OXP_GetFlowRateMax(PumpHandle, &MaxFlow);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    // Same size as the flow that built up the force but in the other direction: a maximum of 6
    // gives -0.06.
    const double BackOffFlow = -(MaxFlow / 100);
    Result = OXP_GenerateFlow(Pump, BackOffFlow);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    watchForceUntilSafetyStop(Pump, "Failed to reduce force", "No safety stop while backing off within 10 s");

    Result = OXP_EnableForceMonitoring(Pump, 1);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    Result = OXP_IsForceMonitoringEnabled(PumpHandle);
    BOOST_REQUIRE_EQUAL(1, Result);
    Result = OXP_IsForceSafetyStopActive(PumpHandle);
    BOOST_CHECK_EQUAL(Result, 0);
    Result = OXP_GenerateFlow(Pump, BackOffFlow);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    Zub::CPollingTimer Limit(kLoopLimitMs);
    double Force = 0.0;
    do {
        Result = OXP_ReadForceSensor(Pump, &Force);
        if (Result != 0)
            break;
        BOOST_TEST_MESSAGE("Current force: " << Force);
        // The force is tested along with the time, so a reading of 0.04 or less ends the loop
        // normally even after the limit has passed.
        if (Force > 0.04 && Limit.isExpired())
            failAfterLimit(Pump, "Force not below 0.04 kN within 10 s");
        Zub::CThread::sleep(500);
    } while (Force > 0.04);
    // A generated flow has no target volume at which to end, so it is stopped here once the force
    // is low.
    Result = OXP_StopPumping(PumpHandle);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
}

} // namespace

BOOST_TEST_GLOBAL_FIXTURE(ArgsFixture);

BOOST_FIXTURE_TEST_CASE(testCapiOpen, ArgsFixture)
{
    Result = OXB_Open(Scenario::configFolder(*this, kDefaultConfigFolder), nullptr);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXP_LookupPumpByName("Vantis_S_1_Pump", &PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
}

BOOST_AUTO_TEST_CASE(testForceMonitoringConfig)
{
    // Anything but 1, an error code included, ends this case at once, since the queries below
    // concern a force sensor.
    Result = OXP_HasForceMonitoring(PumpHandle);
    BOOST_REQUIRE_EQUAL(1, Result);
    int32_t ForceUnitPrefix = 0;
    int32_t ForceUnit = 0;
    Result = OXP_GetForceUnit(PumpHandle, &ForceUnitPrefix, &ForceUnit);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    BOOST_TEST_MESSAGE("Force unit prefix: " << ForceUnitPrefix);
    BOOST_TEST_MESSAGE("Force unit: " << ForceUnit);
    double MaxDeviceForce = 0.0;
    // The unit and the maximum force are reported but not compared with expected values; a failed
    // call is what fails the checks.
    Result = OXP_GetMaxDeviceForce(PumpHandle, &MaxDeviceForce);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    BOOST_TEST_MESSAGE("Max. device force: " << MaxDeviceForce);
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Result = OXB_Log("C-API Log Test Message");
    BOOST_CHECK_EQUAL(Result, 0x0000);
}

BOOST_AUTO_TEST_CASE(testPumpEnable)
{
    Result = OXP_IsInFaultState(PumpHandle);
    BOOST_CHECK_GT(Result, -1);
    if (Result != 0) {
        Result = OXP_ClearFault(PumpHandle);
        BOOST_CHECK_EQUAL(Result, 0x0000);
    }
    Result = OXP_Enable(PumpHandle);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Zub::CThread::sleep(500);
    Result = OXP_IsEnabled(PumpHandle);
    BOOST_CHECK_GT(Result, 0);
}

BOOST_AUTO_TEST_CASE(testForceMonitoring)
{
    // This limit lies above the two thresholds used later: 0.09, below which the stop may be
    // cleared, and 0.04, at which backing off ends. The gaps keep a small variation in force from
    // triggering the stop again.
    Result = OXP_WriteForceLimit(PumpHandle, 0.11);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
    int SafetyStopActive = static_cast<int>(OXP_IsForceSafetyStopActive(PumpHandle));
    BOOST_REQUIRE_GE(0, SafetyStopActive);
    if (SafetyStopActive == 0)
        produceForceOverload(PumpHandle);
    resolveForceOverload(PumpHandle);
    // The second overload leaves a safety stop for the loop below to release.
    produceForceOverload(PumpHandle);

    SafetyStopActive = static_cast<int>(OXP_IsForceSafetyStopActive(PumpHandle));
    Zub::CPollingTimer Limit(kLoopLimitMs);
    // Example: at 0.10 kN nothing is cleared and the loop keeps waiting; at 0.085 the stop is
    // cleared, the state is read again as 0, and the next pass leaves the loop after one more
    // force reading.
    for (;;) {
        Zub::CThread::sleep(1000);
        if (SafetyStopActive < 0) {
            // Copies the error code of the state query into Result, so that the check after the
            // loop reports it.
            Result = SafetyStopActive;
            break;
        }
        double Force = 0.0;
        Result = OXP_ReadForceSensor(PumpHandle, &Force);
        if (Result < 0)
            break;
        if (Force < 0.09) {
            Result = OXP_ClearForceSafetyStop(PumpHandle);
            if (Result < 0)
                break;
        }
        BOOST_TEST_MESSAGE("Safety stop active - please lower force manually below " << 0.09 << " kN");
        if (SafetyStopActive == 0)
            break;
        // Tested after the exit for a released stop, so a release seen on the last pass still
        // counts.
        if (Limit.isExpired())
            BOOST_FAIL("Safety stop not released within 10 s");
        SafetyStopActive = static_cast<int>(OXP_IsForceSafetyStopActive(PumpHandle));
    }
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
}

// Expects a fixed sequence: with monitoring off, the safety stop reads 1 and the pump is disabled;
// with monitoring on again, the stop reads 0 and the pump is enabled without a call to OXP_Enable.
// It needs the stop to have been released by the case before.
BOOST_AUTO_TEST_CASE(testForceMonitoringSwitching)
{
    Result = OXP_IsForceSafetyStopActive(PumpHandle);
    BOOST_CHECK_EQUAL(Result, 0);
    Result = OXP_EnableForceMonitoring(PumpHandle, 0);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    Result = OXP_IsForceMonitoringEnabled(PumpHandle);
    BOOST_REQUIRE_EQUAL(0, Result);
    Result = OXP_IsForceSafetyStopActive(PumpHandle);
    BOOST_CHECK_EQUAL(Result, 1);
    Result = OXP_IsEnabled(PumpHandle);
    // BOOST_REQUIRE ends the case if the pump is still enabled, in which event monitoring is not
    // switched back on here.
    BOOST_REQUIRE_EQUAL(0, Result);
    Result = OXP_EnableForceMonitoring(PumpHandle, 1);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
    Result = OXP_IsForceMonitoringEnabled(PumpHandle);
    BOOST_REQUIRE_EQUAL(1, Result);
    Result = OXP_IsForceSafetyStopActive(PumpHandle);
    BOOST_CHECK_EQUAL(Result, 0);
    Result = OXP_IsEnabled(PumpHandle);
    BOOST_REQUIRE_EQUAL(1, Result);
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    Result = OXB_Stop();
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXB_Close();
    BOOST_CHECK_EQUAL(0x0000, Result);
}

ORX_SCENARIO_MAIN(true, kDefaultConfigFolder)
