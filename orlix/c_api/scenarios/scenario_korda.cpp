// An xyz axis system: the configuration opened and closed repeatedly, the
// system and its X axis looked up by name and by index, the drives enabled,
// the system homed, moved in the XY plane at full and half speed, the Z axis
// and then every axis run over its whole travel range, the drives disabled.
#define BOOST_TEST_MODULE scenario_korda
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/scenarios/ScenarioAxisWaits.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Opens the configuration, finds one three-axis system and takes it through enabling, homing,
// plane moves and full travel runs before shutting it down. The cases share the system handle and
// have to run in the order they stand, since motion needs the preceding enabling and homing. Two
// helpers carry the motion: one visits x/y points with the whole system, the other runs a single
// axis between its own limits. Limits are read from the axes, so the distances follow the
// configuration.
const char* const kConfigFolder = "config/testconfig_bremasdk";

struct SXyTarget
{
    double x;
    double y;
};

// Takes both SDK return codes and, after some waits, a plain 1 or 0 for target reached or missed.
int Result = 0;
dev_hdl hAxisSystem = 0;
dev_hdl hAxisX = 0;

// The SDK text of code, a positive code counting as success.
const char* resultText(int Code)
{
    // Takes the code as an argument for calls whose result is kept in a variable of its own, so
    // that Result is left alone.
    return ErrorToString(Code > 0 ? 0 : Code);
}

const char* resultText()
{
    return resultText(Result);
}

// The name of a device, however long, as a string.
std::string deviceName(dev_hdl Device, int& Code)
{
    // The buffer starts as zeros, so if the call fails without writing to it, the result is an
    // empty string. The SDK code goes back through the reference, letting the caller decide
    // whether it matters.
    char Name[64] = {};
    Code = static_cast<int>(OXB_GetDevName(Device, Name, sizeof Name));
    // The bounded length keeps the read inside the buffer even when a name fills all 64 bytes and
    // leaves no terminating zero; the string then has 64 characters. A name such as Korda1 gives
    // 6.
    return std::string(Name, strnlen(Name, sizeof Name));
}

// The axis from its lowest to its highest position at its highest velocity;
// the caller has just looked it up.
void runTravelRange(dev_hdl Axis)
{
    double MaxVelocity = 0.0;
    Result = OXA_GetAxisVelMax(Axis, &MaxVelocity);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    double MinPosition = 0.0;
    Result = OXA_GetAxisPosMin(Axis, &MinPosition);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // Going to the lower end first gives the second move a defined start, wherever the axis stood
    // before, so that it covers the whole range. Each move may take up to 30 seconds, and the axis
    // is left at its upper end.
    Result = OXA_MoveToPos(Axis, MinPosition, MaxVelocity, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    const bool TargetReached = Scenario::waitAxisTargetReached(Axis, Result, 30);
    BOOST_CHECK_EQUAL(TargetReached, true);

    double MaxPosition = 0.0;
    Result = OXA_GetAxisPosMax(Axis, &MaxPosition);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXA_MoveToPos(Axis, MaxPosition, MaxVelocity, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // Folds the wait into 1 or 0, since the check compares with true, which converts to 1; another
    // positive number would fail it.
    Result = Scenario::waitAxisTargetReached(Axis, Result, 30) ? 1 : 0;
    BOOST_CHECK_EQUAL(Result, true);
}

// Each target in turn at the speed factor, each within its wait.
void visitTargets(const SXyTarget (&Targets)[2], double SpeedFactor, unsigned Seconds)
{
    for (const SXyTarget& Target : Targets) {
        // The move's code gets its own variable, so it stays separate from Result, which is handed
        // to the wait and then replaced by its outcome.
        const int MoveResult =
            static_cast<int>(OXA_MoveToPosXY(hAxisSystem, Target.x, Target.y, SpeedFactor, 0));
        BOOST_CHECK_MESSAGE(MoveResult >= 0, resultText(MoveResult));
        Result = Scenario::waitSystemTargetReached(hAxisSystem, Result, Seconds) ? 1 : 0;
        BOOST_CHECK_EQUAL(Result, true);
    }
}

} // namespace

// Two full open and close rounds come before the open that the rest of the program uses, showing
// that the configuration can be loaded again in the same process.
BOOST_AUTO_TEST_CASE(testCapiOpen)
{
    Result = OXB_Open(kConfigFolder, nullptr);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXB_Close();
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXB_Open(kConfigFolder, nullptr);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXB_Close();
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXB_Open(kConfigFolder, nullptr);
    // Only this last open is a requirement; the earlier rounds merely record a failure.
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXA_LookupAxisByName("Korda1_X", &hAxisX);
    BOOST_CHECK_NE(hAxisX, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXA_LookupAxisSystemByName("Korda1", &hAxisSystem);
    BOOST_CHECK_NE(hAxisSystem, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // The returned text is dropped here, as only the code passed back through Result is being
    // checked.
    deviceName(hAxisSystem, Result);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    // The system comes first by name, and its axis 0 is the X axis.
    dev_hdl hAxisSystem2 = 0;
    Result = OXA_GetAxisSystemHandle(0, &hAxisSystem2);
    BOOST_CHECK_EQUAL(hAxisSystem, hAxisSystem2);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    dev_hdl hAxis1 = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 0, &hAxis1);
    BOOST_CHECK_EQUAL(hAxisX, hAxis1);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    deviceName(hAxis1, Result);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    dev_hdl hAxis2 = 0;
    // Covers the failing lookup: an unknown name has to leave the handle at 0 and return -0x0013,
    // which is -19 in decimal.
    Result = OXA_LookupAxisByName("invalid axis name", &hAxis2);
    BOOST_CHECK_BITWISE_EQUAL(hAxis2, (dev_hdl)0);
    BOOST_CHECK_EQUAL(Result, -0x0013);
}

BOOST_AUTO_TEST_CASE(testDeviceInfo)
{
    // Receives the code of a call made only for the log, so Result isn't disturbed.
    int Ignored = 0;
    BOOST_TEST_MESSAGE("Device name: " << deviceName(hAxisSystem, Ignored));
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXB_Log("C-API Log Test Message");
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testAxisSystemEnable)
{
    Result = OXA_Enable(hAxisSystem);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // Covers indexes 0, 1 and 2, which the later cases use as X, Y and Z.
    for (uint8_t Index = 0; Index < 3; ++Index) {
        dev_hdl Axis = 0;
        OXA_GetAxisHandle(hAxisSystem, Index, &Axis);
        Result = OXA_IsAxisEnabled(Axis);
        BOOST_CHECK_GT(Result, 0);
    }
}

BOOST_AUTO_TEST_CASE(testAxisSystemHoming)
{
    OXA_FindHome(hAxisSystem);
    // The wait, with its limit of 30 seconds, decides whether homing succeeded.
    const bool HomingAttained = Scenario::waitHomingAttained(hAxisSystem, Result, 30);
    BOOST_CHECK_EQUAL(HomingAttained, true);
}

BOOST_AUTO_TEST_CASE(testXyPositioning)
{
    dev_hdl AxisX = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 0, &AxisX);
    BOOST_CHECK_GT(AxisX, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    dev_hdl AxisY = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 1, &AxisY);
    BOOST_CHECK_GT(AxisY, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    double MaxX = 0.0;
    double MaxY = 0.0;
    OXA_GetAxisPosMax(AxisX, &MaxX);
    const int MaxYResult = static_cast<int>(OXA_GetAxisPosMax(AxisY, &MaxY));
    BOOST_CHECK_MESSAGE(MaxYResult >= 0, resultText(MaxYResult));

    // The far corner comes first and the origin second, so each pass over the list is a trip out
    // and back that ends at (0, 0).
    const SXyTarget Targets[2] = {{MaxX, MaxY}, {0.0, 0.0}};
    visitTargets(Targets, 1.0, 10);
    // At half speed the same trip takes longer, so the limit for each move rises from 10 to 30
    // seconds.
    visitTargets(Targets, 0.5, 30);
}

BOOST_AUTO_TEST_CASE(testZPositioning)
{
    dev_hdl AxisZ = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 2, &AxisZ);
    BOOST_CHECK_GT(AxisZ, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // Tries the Z axis alone before the next case runs all axes; a successful run leaves Z at its
    // upper end.
    runTravelRange(AxisZ);
}

BOOST_AUTO_TEST_CASE(testAllAxisTravelRange)
{
    const int AxisCount = static_cast<int>(OXA_GetAxisSystemAxisNumber(hAxisSystem));
    BOOST_CHECK_GT(AxisCount, 0);
    // The axes run one after another, because runTravelRange waits for its second move before it
    // returns. Each axis stays at its upper end while the next one runs.
    for (int Index = 0; Index < AxisCount; ++Index) {
        dev_hdl Axis = 0;
        Result = OXA_GetAxisHandle(hAxisSystem, static_cast<uint8_t>(Index), &Axis);
        BOOST_CHECK_GT(Axis, 0);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        runTravelRange(Axis);
    }
}

BOOST_AUTO_TEST_CASE(testAxesDisable)
{
    Result = OXA_Disable(hAxisSystem);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // The drives get 200 ms to switch off before their states are read.
    Zub::CThread::sleep(200);
    const int AxisCount = static_cast<int>(OXA_GetAxisSystemAxisNumber(hAxisSystem));
    BOOST_CHECK_GT(AxisCount, 0);
    // Uses the count reported by the system, so each of its axes is checked for being both
    // disabled and free of faults.
    for (int Index = 0; Index < AxisCount; ++Index) {
        dev_hdl Axis = 0;
        Result = OXA_GetAxisHandle(hAxisSystem, static_cast<uint8_t>(Index), &Axis);
        BOOST_CHECK_GT(Axis, 0);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        Result = OXA_IsAxisEnabled(Axis);
        BOOST_CHECK_EQUAL(0, Result);
        Result = OXA_IsAxisInFaultState(Axis);
        BOOST_CHECK_EQUAL(0, Result);
    }
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    // Stops the bus before closing the configuration; the handles found earlier are not used after
    // this point.
    Result = OXB_Stop();
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXB_Close();
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
}

ORX_SCENARIO_MAIN(false, kConfigFolder)
