// A continuous-flow pump built at run time from two syringe pumps and two
// valves: configured, enabled, calibrated, initialised and run at full and
// half flow; then the configuration's own continuous-flow pump doses a
// volume larger than one syringe.
#define BOOST_TEST_MODULE scenario_duoflux
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"

namespace {

// Runs one long pump session cut into Boost test cases that have to execute in the order they
// stand, because each builds on the device state and on the file-scope handles left by earlier
// ones. The construction case joins two syringe pumps and two valves under one new handle, and the
// following cases set units, limits and drive state before flow is produced. The last device cases
// switch to a second pump that the configuration supplies ready-made. A failed requirement ends
// just its own case, so later cases still run, possibly with handles that are still 0.
const char* const kConfigFolder = "config/duoflux";

// Holds the code of the latest SDK call. The message helper reads it, so a check has to follow its
// call before another call overwrites the value.
int Result = 0;
dev_hdl Pump1Handle = 0;
dev_hdl Pump2Handle = 0;
dev_hdl DuofluxHandle = 0;
// Stays 0 until testDeviceLookup fills it; the dosing case depends on that.
dev_hdl ConfiguredDuofluxHandle = 0;

// The SDK text of Result, a positive code counting as success.
const char* resultText()
{
    return ErrorToString(Result > 0 ? 0 : Result);
}

// Applies the same property sequence to either pump; the callers differ in the cross-flow
// duration, 2.0 for the built pump and 1.0 for the configured one. A failed requirement in here
// ends the calling test case, not just this helper.
void configureDuofluxParameters(dev_hdl Duoflux, double CrossFlowDuration)
{
    Result = OXB_SetDeviceProperty(Duoflux, 5, 0.0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    double MaxRefillFlow = 0.0;
    // The limit has to be read before property 4 is written, because the value written is derived
    // from it: a reported maximum of 10 leads to a setting of 5.
    Result = OXB_GetDeviceProperty(Duoflux, 3, &MaxRefillFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("MaxRefilFlow: " << MaxRefillFlow);
    Result = OXB_SetDeviceProperty(Duoflux, 4, MaxRefillFlow / 2);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXB_SetDeviceProperty(Duoflux, 0, CrossFlowDuration);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXB_SetDeviceProperty(Duoflux, 1, 0.0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    double MaxFlow = 0.0;
    Result = OXP_GetFlowRateMax(Duoflux, &MaxFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("MaxDuofluxRate: " << MaxFlow);
}

bool waitCalibrationFinished(dev_hdl Pump, unsigned Seconds)
{
    return Scenario::waitForFlag([Pump] { return OXP_IsCalibrationFinished(Pump); }, Result, Seconds);
}

// Waits while the pump initialises, then asks whether it is initialised.
bool waitDuofluxInitialized(dev_hdl Duoflux, unsigned Seconds)
{
    // The timer counts milliseconds, so 30 seconds become 30000.
    Zub::CPollingTimer Timeout(Seconds * 1000);
    // Sleeping before the first query leaves the pump 100 ms to enter its initialising state. The
    // loop goes on only while the answer is exactly 1, so 0 (no longer initialising) and a
    // negative error both end it.
    do {
        Zub::CThread::sleep(100);
        Result = static_cast<int>(OXP_IsDuofluxInitializing(Duoflux));
    } while (Result == 1 && !Timeout.isExpired());
    // The end of the loop doesn't say whether it came from success, error or timeout. This second
    // query decides: only a positive answer yields true, and a negative code stays in Result.
    Result = static_cast<int>(OXP_IsDuofluxInitialized(Duoflux));
    return Result > 0;
}

// Reports the actual flow every second until the timer expires.
void observeFlow(const Zub::CPollingTimer& Timer)
{
    // The body runs before the timer is tested, so there is at least one report even with an
    // expired timer. The flow is only logged, not compared with the requested rate.
    do {
        Zub::CThread::sleep(1000);
        double Flow = 0.0;
        Result = OXP_GetFlowIs(DuofluxHandle, &Flow);
        BOOST_TEST_MESSAGE("Current flow rate: " << Flow << "  Remaining seconds: " << Timer.msecsToExpiration() / 1000);
    } while (!Timer.isExpired());
}

} // namespace

BOOST_AUTO_TEST_CASE(testCapiOpen)
{
    Result = OXB_Open(kConfigFolder, nullptr);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_EQUAL(Result, 0x0000);
}

BOOST_AUTO_TEST_CASE(testDuofluxPumpConstruction)
{
    // The pump handles are kept at file scope because the next case sets the syringe data through
    // them, while the valve handles are needed only within this case.
    Result = OXP_LookupPumpByName("Vantis_Low_Pressure_1_Pump", &Pump1Handle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_LookupPumpByName("Vantis_Low_Pressure_2_Pump", &Pump2Handle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    dev_hdl Valve1Handle = 0;
    dev_hdl Valve2Handle = 0;
    Result = OXV_LookupValveByName("Vantis_Low_Pressure_1_Valve", &Valve1Handle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXV_LookupValveByName("Vantis_Low_Pressure_2_Valve", &Valve2Handle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_CreateDuofluxPump(Pump1Handle, Pump2Handle, &DuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    // The two valve calls differ only in the second argument, 0 or 1, and in the valve handle; the
    // remaining numbers are the same for both sides.
    Result = OXP_ConfigureDuofluxValve(DuofluxHandle, 0, 0, Valve1Handle, 1, 0, -1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_ConfigureDuofluxValve(DuofluxHandle, 1, 0, Valve2Handle, 1, 0, -1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testDuofluxPumpConfiguraion)
{
    // Syringe dimensions belong to the individual pumps and are set on both alike, whereas the
    // units below are set once on the combined pump.
    Result = OXP_SetSyringeParam(Pump1Handle, 4.60659, 60.0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_SetSyringeParam(Pump2Handle, 4.60659, 60.0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_SetVolumeUnit(DuofluxHandle, -3, 68);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    // Repeats the first two numbers of the volume unit, so that volumes and flows of this pump are
    // expressed in the same volume unit. Change both together.
    Result = OXP_SetFlowUnit(DuofluxHandle, -3, 68, 1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testDuofluxParameters)
{
    configureDuofluxParameters(DuofluxHandle, 2.0);
}

BOOST_AUTO_TEST_CASE(testDuofluxEnable)
{
    // Clears a fault left from earlier use before the drives are asked to enable.
    Result = OXP_ClearFault(DuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_Enable(DuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testDuofluxInit)
{
    dev_hdl SyringePump1 = 0;
    dev_hdl SyringePump2 = 0;
    // The syringe pumps are fetched from the combined pump by index. Both calibrations are started
    // before either is awaited, so they can run side by side.
    Result = OXP_GetDuofluxSyringePump(DuofluxHandle, 0, &SyringePump1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_SyringePumpCalibrate(SyringePump1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_GetDuofluxSyringePump(DuofluxHandle, 1, &SyringePump2);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_SyringePumpCalibrate(SyringePump2);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());

    // Each wait has its own limit of 30 seconds, so the two together can take up to 60. A missed
    // calibration is recorded but doesn't end the case, unlike a failed initialisation below.
    bool CalibrationFinished = waitCalibrationFinished(SyringePump1, 30);
    BOOST_CHECK(CalibrationFinished);
    CalibrationFinished = waitCalibrationFinished(SyringePump2, 30);
    BOOST_CHECK(CalibrationFinished);

    Result = OXP_InitializeDuoflux(DuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    bool InitializationFinished = waitDuofluxInitialized(DuofluxHandle, 30);
    BOOST_REQUIRE(InitializationFinished);
}

BOOST_AUTO_TEST_CASE(testDuoflux)
{
    double MaxFlow = 0.0;
    Result = OXP_GetFlowRateMax(DuofluxHandle, &MaxFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_GenerateFlow(DuofluxHandle, MaxFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("Starting flow with flow rate: " << MaxFlow);
    // With one second of sleep per round, 30000 ms gives about 30 reports. The temporary timer
    // lives until the call returns.
    observeFlow(Zub::CPollingTimer(30000));

    BOOST_TEST_MESSAGE("Starting flow with flow rate: " << MaxFlow * 0.5);
    // The new rate is requested while the pump is still running, with no stop in between; a
    // maximum of 8 becomes 4.
    Result = OXP_GenerateFlow(DuofluxHandle, MaxFlow * 0.5);
    Zub::CPollingTimer Timer(34000);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    observeFlow(Timer);

    Result = OXP_StopPumping(DuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Zub::CThread::sleep(1000);
}

BOOST_AUTO_TEST_CASE(testDeviceLookup)
{
    Result = OXP_LookupPumpByName("DuofluxPump_1", &ConfiguredDuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    configureDuofluxParameters(ConfiguredDuofluxHandle, 1.0);
    // The answer has three meanings: negative is an error and fails the requirement, 0 asks for
    // initialisation, and a positive value skips it.
    Result = OXP_IsDuofluxInitialized(ConfiguredDuofluxHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    if (Result == 0) {
        Result = OXP_InitializeDuoflux(ConfiguredDuofluxHandle);
        BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    }
}

BOOST_AUTO_TEST_CASE(testDuofluxVolumeDosing)
{
    dev_hdl SyringePump = 0;
    Result = OXP_GetDuofluxSyringePump(ConfiguredDuofluxHandle, 0, &SyringePump);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    double MaxVolume = 0.0;
    Result = OXP_GetVolumeMax(SyringePump, &MaxVolume);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    double MaxFlow = 0.0;
    Result = OXP_GetFlowRateMax(ConfiguredDuofluxHandle, &MaxFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    // One and a half syringe volumes can't come from a single stroke: if the syringe holds 10, the
    // target is 15, so the pump has to change over between its syringes while dosing.
    Result = OXP_PumpVolume(ConfiguredDuofluxHandle, MaxVolume * 1.5, MaxFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());

    Zub::CPollingTimer Timer(60000);
    do {
        Zub::CThread::sleep(1000);
        double DosedVolume = 0.0;
        Result = OXP_GetDosedVolume(ConfiguredDuofluxHandle, &DosedVolume);
        BOOST_TEST_MESSAGE("Dosed volume: " << DosedVolume << " Target volume: " << MaxVolume * 1.5);
        // Overwrites the code of the volume query, so this answer alone steers the loop. It ends
        // on 0, on a negative error, or after 60 seconds.
        Result = OXP_IsPumping(ConfiguredDuofluxHandle);
    } while (Result == 1 && !Timer.isExpired());
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    // Undoes the opening cases in reverse: the bus is stopped first, then the configuration is
    // closed.
    Result = OXB_Stop();
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXB_Close();
    BOOST_CHECK_EQUAL(0x0000, Result);
}

ORX_SCENARIO_MAIN(false, kConfigFolder)
