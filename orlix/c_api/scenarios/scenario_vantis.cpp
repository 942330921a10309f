// A syringe pump with drive and valve, step by step: look-up, enabling,
// calibration, syringe, units, dosing, flows, fill levels, the valve, a
// stress profile of 101 flow changes and the drive axis between its limits.
#define BOOST_TEST_MODULE scenario_vantis
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"
#include "zub/ApproximatelyEqual.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char* const kConfigFolder = "config/testconfig_bremasdk";

// Holds the code of the latest SDK call. The next call overwrites it, so a check has to come
// directly after the call it judges.
int Result = 0;
// Set by testDeviceNameLookup and used by the later cases. Boost.Test runs the cases in the order
// they are declared, and a failed BOOST_CHECK does not stop the run, so those cases still execute
// after a failed look-up.
dev_hdl hVantis1 = 0;
// Stays 0 until testVantisAxisPositioning fetches it. waitAxisTargetReached depends on it, so the
// handle must be fetched before that helper is called.
dev_hdl hVantis1Axis = 0;

bool waitPumpingFinished(unsigned seconds)
{
    return Scenario::waitPumpingFinished(hVantis1, Result, seconds);
}

// The lambda needs no capture because hVantis1 has namespace scope; it reads the handle at the
// time of the poll.
bool waitCalibrationFinished(unsigned seconds)
{
    return Scenario::waitForFlag([] { return OXP_IsCalibrationFinished(hVantis1); }, Result, seconds);
}

bool waitAxisTargetReached(unsigned seconds)
{
    return Scenario::waitForFlag([] { return OXA_IsAxisTargetPosReached(hVantis1Axis); }, Result, seconds);
}

} // namespace

BOOST_AUTO_TEST_CASE(testCapiOpen)
{
    // The folder is fixed here: the case has no ArgsFixture from which to take another one.
    Result = OXB_Open(kConfigFolder, nullptr);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXP_LookupPumpByName("Vantis_Low_Pressure_1_Pump", &hVantis1);
    BOOST_CHECK_NE(hVantis1, 0);
    BOOST_CHECK_EQUAL(Result, 0x0000);

    // Stays at -1 unless the name turns up in the loop below, so the final check also fails when
    // there are no pumps and the loop body does not run.
    int IndexOfPump = -1;
    Result = OXP_GetNoOfPumps();
    BOOST_CHECK_GT(Result, 0);
    // Result is reused inside the loop, so the number of pumps has to be saved first.
    const int count = Result;
    for (int i = 0; i < count; ++i) {
        dev_hdl hPump = 0;
        Result = OXP_GetPumpHandle(static_cast<uint8_t>(i), &hPump);
        BOOST_CHECK_EQUAL(Result, 0x0000);
        char Name[128] = {};
        Result = OXP_GetPumpName(hPump, Name, sizeof Name);
        BOOST_CHECK_EQUAL(Result, 0x0000);
        // strnlen stops at the end of the buffer, so a name that fills all 128 bytes without a
        // terminator is not read past its end.
        const std::string name(Name, strnlen(Name, sizeof Name));
        if (name == "Vantis_Low_Pressure_1_Pump") {
            IndexOfPump = i;
            // Both ways to the pump, by name and by index, must give the same handle.
            BOOST_CHECK_EQUAL(hVantis1, hPump);
        }
        BOOST_TEST_MESSAGE("Name of pump " << i << ": " << name);
    }
    BOOST_CHECK_GT(IndexOfPump, -1);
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
    // The answer has three outcomes: negative for a failed query, 0 for no fault, and positive for
    // a fault. The check rejects the negative one, and a fault is cleared before the pump is
    // enabled.
    Result = OXP_IsInFaultState(hVantis1);
    BOOST_CHECK_GT(Result, -1);
    if (Result != 0) {
        Result = OXP_ClearFault(hVantis1);
        BOOST_CHECK_EQUAL(Result, 0x0000);
    }
    Result = OXP_Enable(hVantis1);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    // Gives the drive half a second to change state before the enabled flag is read back.
    Zub::CThread::sleep(500);
    Result = OXP_IsEnabled(hVantis1);
    BOOST_CHECK_GT(Result, 0);
}

// Checks that the dosage is accepted, not that it completes: the case returns without waiting. The
// two numbers are in whatever units the pump has at this point, as testSiUnits runs later.
BOOST_AUTO_TEST_CASE(testApirate)
{
    Result = OXP_Aspirate(hVantis1, 1.0, 7.0);
    BOOST_CHECK_EQUAL(Result, 0x0000);
}

BOOST_AUTO_TEST_CASE(testCalibration)
{
    Result = OXP_IsCalibrationFinished(hVantis1);
    Result = OXP_SyringePumpCalibrate(hVantis1);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    // A finished flag left over from before the calibration call has 200 ms to change before
    // polling begins.
    Zub::CThread::sleep(200);
    bool CalibrationFinished = waitCalibrationFinished(30);
    BOOST_CHECK(CalibrationFinished);
}

BOOST_AUTO_TEST_CASE(testSyringeConfig)
{
    double InnerDiameterSet = 1.0;
    double PistonStrokeSet = 60.0;
    Result = OXP_SetSyringeParam(hVantis1, InnerDiameterSet, PistonStrokeSet);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_TEST_MESSAGE("Set syringe inner diameter: " << InnerDiameterSet << ", piston stroke: " << PistonStrokeSet);
    double InnerDiameterGet = 0.0;
    double PistonStrokeGet = 0.0;
    Result = OXP_GetSyringeParam(hVantis1, &InnerDiameterGet, &PistonStrokeGet);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_TEST_MESSAGE("Get syringe inner diameter: " << InnerDiameterGet << ", piston stroke: " << PistonStrokeGet);
    // Exact comparison works for these inputs, since 1.0 and 60.0 have exact double
    // representations; the pump has to return them unchanged.
    BOOST_CHECK_EQUAL(InnerDiameterSet, InnerDiameterGet);
    BOOST_CHECK_EQUAL(PistonStrokeSet, PistonStrokeGet);
}

// Reads the same physical maximum under different units and compares the numbers. The last units
// set are litres and litres per minute; the later cases stay independent of that by deriving their
// volumes and flows from maxima they read themselves.
BOOST_AUTO_TEST_CASE(testSiUnits)
{
    double MaxMillilitres = 0.0;
    double MaxLitres = 0.0;
    Result = OXP_SetVolumeUnit(hVantis1, -3, 68);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GetVolumeMax(hVantis1, &MaxMillilitres);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_SetVolumeUnit(hVantis1, 0, 68);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GetVolumeMax(hVantis1, &MaxLitres);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // A maximum of 5 ml must read as 0.005 in litres, and 0.005 * 1000 gives 5 again. The
    // comparison is approximate because such fractions are rounded in binary.
    BOOST_CHECK(Zub::approximatelyEqual(MaxMillilitres, MaxLitres * 1000));
    BOOST_TEST_MESSAGE("MaxMillilitres:" << MaxMillilitres << "  MaxLitres: " << MaxLitres);

    double MaxMillilitresPerSecond = 0.0;
    double MaxMillilitresPerMinute = 0.0;
    // The last argument is the time base in seconds: 1 gives a flow per second, 60 a flow per
    // minute. A maximum of 0.5 ml/s therefore has to read as 30 ml/min.
    Result = OXP_SetFlowUnit(hVantis1, -3, 68, 1);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GetFlowRateMax(hVantis1, &MaxMillilitresPerSecond);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_SetFlowUnit(hVantis1, -3, 68, 60);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GetFlowRateMax(hVantis1, &MaxMillilitresPerMinute);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_CHECK_EQUAL(MaxMillilitresPerSecond * 60, MaxMillilitresPerMinute);
    BOOST_TEST_MESSAGE("MaxMillilitresPerSecond:" << MaxMillilitresPerSecond
                                                  << "  MaxMillilitresPerMinute: " << MaxMillilitresPerMinute);

    double MaxLitresPerMinute = 0.0;
    Result = OXP_SetFlowUnit(hVantis1, 0, 68, 60);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GetFlowRateMax(hVantis1, &MaxLitresPerMinute);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_CHECK(Zub::approximatelyEqual(MaxMillilitresPerMinute, MaxLitresPerMinute * 1000));
    BOOST_TEST_MESSAGE("MaxMillilitresPerMinute: " << MaxMillilitresPerMinute
                                                   << "MaxLitresPerMinute: " << MaxLitresPerMinute);
}

BOOST_AUTO_TEST_CASE(testAspirate)
{
    double MaxVolume = 0.0;
    double MaxFlow = 0.0;
    Result = OXP_GetVolumeMax(hVantis1, &MaxVolume);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // From here on the variable holds half the maximum, the volume to aspirate. This provides
    // liquid for the tenth that testDispense pushes out next.
    MaxVolume = MaxVolume / 2;
    Result = OXP_GetFlowRateMax(hVantis1, &MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_Aspirate(hVantis1, MaxVolume, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    bool PumpingFinished = waitPumpingFinished(30);
    BOOST_CHECK(PumpingFinished);
}

BOOST_AUTO_TEST_CASE(testDispense)
{
    double MaxVolume = 0.0;
    double MaxFlow = 0.0;
    Result = OXP_GetVolumeMax(hVantis1, &MaxVolume);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // With a maximum of 5, this doses 0.5 at half the top flow. That takes twice as long as at
    // full flow and still has to end within the 20 s below.
    const double Volume = MaxVolume / 10;
    Result = OXP_GetFlowRateMax(hVantis1, &MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    const double Flow = MaxFlow * 0.5;
    Result = OXP_Dispense(hVantis1, Volume, Flow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    bool PumpingFinished = waitPumpingFinished(20);
    BOOST_CHECK(PumpingFinished);
}

BOOST_AUTO_TEST_CASE(testPumpVolume)
{
    double MaxVolume = 0.0;
    double MaxFlow = 0.0;
    Result = OXP_GetVolumeMax(hVantis1, &MaxVolume);
    BOOST_CHECK_EQUAL(0x0000, Result);
    const double Volume = MaxVolume / 10;
    Result = OXP_GetFlowRateMax(hVantis1, &MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // The sign sets the direction: the negative volume aspirates and the positive one below
    // dispenses the same amount, so the pair leaves the fill level where it was. The second dosage
    // starts after the wait for the first.
    Result = OXP_PumpVolume(hVantis1, -Volume, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    bool PumpingFinished = waitPumpingFinished(10);
    BOOST_CHECK(PumpingFinished);
    Result = OXP_PumpVolume(hVantis1, Volume, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    PumpingFinished = waitPumpingFinished(10);
    BOOST_CHECK(PumpingFinished);
}

BOOST_AUTO_TEST_CASE(testGenerateFlow)
{
    double MaxFlow = 0.0;
    Result = OXP_GetFlowRateMax(hVantis1, &MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GenerateFlow(hVantis1, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // The flow needs time to build up before it is measured. The syringe must also hold more than
    // one second's worth at full flow, or the reading would come after the movement has ended.
    Zub::CThread::sleep(1000);
    double FlowIs = 0.0;
    Result = OXP_GetFlowIs(hVantis1, &FlowIs);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // The tolerance is a percentage, not a fraction: with a maximum of 10, the measured flow may
    // differ by about 0.001.
    BOOST_CHECK_CLOSE(MaxFlow, FlowIs, 0.01);
    // This case sends no stop command; it relies on the movement ending by itself within 30 s.
    bool PumpingFinished = waitPumpingFinished(30);
    BOOST_CHECK(PumpingFinished);
}

BOOST_AUTO_TEST_CASE(testSetSyringeLevel)
{
    double MaxFlow = 0.0;
    double MaxVolume = 0.0;
    Result = OXP_GetFlowRateMax(hVantis1, &MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // Both maxima are halved in place, so the names below stand for half flow and half volume.
    // With a maximum volume of 5, the level to reach is 2.5.
    MaxFlow = MaxFlow * 0.5;
    Result = OXP_GetVolumeMax(hVantis1, &MaxVolume);
    BOOST_CHECK_EQUAL(0x0000, Result);
    MaxVolume = MaxVolume * 0.5;

    Result = OXP_SetFillLevel(hVantis1, MaxVolume, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    bool PumpingFinished = waitPumpingFinished(30);
    BOOST_CHECK(PumpingFinished);
    double FillLevelIs = 0.0;
    Result = OXP_GetFillLevel(hVantis1, &FillLevelIs);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_CHECK_CLOSE(MaxVolume, FillLevelIs, 0.01);

    Result = OXP_SetFillLevel(hVantis1, 0, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    PumpingFinished = waitPumpingFinished(30);
    BOOST_CHECK(PumpingFinished);
    Result = OXP_GetFillLevel(hVantis1, &FillLevelIs);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_CHECK_CLOSE(0, FillLevelIs, 0.01);
}

BOOST_AUTO_TEST_CASE(testValve)
{
    // A negative answer is an error and fails the check. An answer of 0 means that there is no
    // valve, and the case then ends without a failure.
    int HasValve = static_cast<int>(OXP_HasValve(hVantis1));
    BOOST_CHECK_GE(HasValve, 0);
    if (HasValve == 0) {
        BOOST_TEST_MESSAGE("no valve installed");
        return;
    }
    dev_hdl hValve1 = 0;
    Result = OXP_GetValveHandle(hVantis1, &hValve1);
    BOOST_CHECK_GT(hValve1, 0);
    BOOST_CHECK_EQUAL(0x0000, Result);
    int NumberOfValvePositions = static_cast<int>(OXV_NumberOfValvePositions(hValve1));
    BOOST_CHECK_GT(NumberOfValvePositions, 0);
    BOOST_TEST_MESSAGE("Valve positions: " << NumberOfValvePositions);
    // Positions count from 0, so a valve with four of them is switched to 0, 1, 2 and 3. After a
    // pause of 200 ms the position is read back and must equal the one requested.
    for (int i = 0; i < NumberOfValvePositions; ++i) {
        Result = OXV_SwitchValveToPosition(hValve1, i);
        BOOST_CHECK_EQUAL(Result, 0x0000);
        Zub::CThread::sleep(200);
        Result = OXV_ActualValvePosition(hValve1);
        BOOST_CHECK_EQUAL(Result, i);
    }
}

BOOST_AUTO_TEST_CASE(stressTestManyInstructions)
{
    double MaxVolume = 0.0;
    double MaxFlow = 0.0;
    Result = OXP_GetVolumeMax(hVantis1, &MaxVolume);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXP_GetFlowRateMax(hVantis1, &MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // The profile below has positive flows, which empty the syringe, so it is filled to the
    // maximum first.
    Result = OXP_SetFillLevel(hVantis1, MaxVolume, MaxFlow);
    BOOST_CHECK_EQUAL(0x0000, Result);
    bool PumpingFinished = waitPumpingFinished(30);
    BOOST_CHECK(PumpingFinished);

    // The arc tangent of 1 is a quarter of pi.
    const double Pi = 4 * std::atan(1.0);
    using Clock = std::chrono::system_clock;
    const Clock::time_point Start = Clock::now();
    std::vector<double> Durations;
    // Steps from 0 to 10000 inclusive give 101 passes, and the pause of 100 ms in each makes the
    // profile last a little over 10 s.
    for (int t = 0; t <= 10000; t += 100) {
        // One half-wave of a sine: the flow is 0 at t = 0, reaches half the maximum at t = 5000,
        // where the sine is 1, and is back near 0 at t = 10000. The flow does not reverse on the
        // way.
        const double Flow = std::sin(2 * t * Pi / 20000) * (MaxFlow * 0.5);
        const Clock::time_point CallStart = Clock::now();
        Result = OXP_GenerateFlow(hVantis1, Flow);
        // Ticks of 100 ns, as seconds.
        const auto Ticks = std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<1, 10000000>>>(
                               Clock::now() - CallStart).count();
        // Ten million ticks make a second, so a call that took 25000 ticks is stored as 0.0025.
        // The duration is stored before Result is tested, so a failing call appears in the list
        // too.
        Durations.push_back(static_cast<double>(Ticks) / 1e7);
        if (Result != 0)
            break;
        Zub::CThread::sleep(100);
    }
    const Clock::time_point End = Clock::now();
    BOOST_CHECK_EQUAL(0x0000, Result);
    // The durations are printed after the loop, which keeps the output out of the timed profile.
    for (std::size_t k = 0; k < Durations.size(); ++k)
        BOOST_TEST_MESSAGE("Duration Move " << k << ": " << Durations[k] << "s");
    BOOST_TEST_MESSAGE("Elapsed time: " << std::chrono::duration<double>(End - Start).count() << "s.");
}

BOOST_AUTO_TEST_CASE(testVantisAxisPositioning)
{
    hVantis1Axis = OXP_GetPumpDriveHandle(hVantis1);
    BOOST_CHECK_GT(hVantis1Axis, 0);
    double VelMax = 0.0;
    double PosMin = 0.0;
    Result = OXA_GetAxisVelMax(hVantis1Axis, &VelMax);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Result = OXA_GetAxisPosMin(hVantis1Axis, &PosMin);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    BOOST_TEST_MESSAGE("Min Position: " << PosMin);
    Result = OXA_MoveToPos(hVantis1Axis, PosMin, VelMax, 0);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    // The helper's bool is stored in Result as 1 or 0, which is what the comparison with true
    // needs. The target must be reached before the next move is sent.
    Result = waitAxisTargetReached(30);
    BOOST_CHECK_EQUAL(Result, true);

    double PosMax = 0.0;
    Result = OXA_GetAxisPosMax(hVantis1Axis, &PosMax);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    // Starting from the lower limit, this move covers the whole range of the axis at its highest
    // velocity and has 30 s to do so.
    Result = OXA_MoveToPos(hVantis1Axis, PosMax, VelMax, 0);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Result = waitAxisTargetReached(30);
    BOOST_CHECK_EQUAL(Result, true);
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    // The bus is stopped before it is closed, the reverse of the order in which it was opened and
    // started.
    Result = OXB_Stop();
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXB_Close();
    BOOST_CHECK_EQUAL(0x0000, Result);
}

ORX_SCENARIO_MAIN(false, kConfigFolder)
