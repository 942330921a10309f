// A rotary/lift axis system: looked up by name and by index, enabled,
// homed, its x/y position checked against its rotation and radius, moved to
// four points at full and at reduced speed with the lift going down and up
// at each, its upper-limit interlock tried (on real drives only) and
// disabled again.
#define BOOST_TEST_MODULE scenario_gyrel
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/scenarios/ScenarioAxisWaits.h"

#include <cmath>
#include <cstdint>

namespace {

// Takes one axis system through a complete session, with the handles found in the lookup case
// serving every later case, so the cases depend on their order. Axis index 0 is used as the
// rotation, 1 as the radius and 2 as the lift. Moves follow one pattern: start the move, check its
// return code, then wait a limited time for the target. Most checks only record a failure and
// carry on, so one missed target doesn't prevent the remaining moves from being tried.
const char* const kConfigFolder = "config/testconfig_bremasdk";
// The jib's offset from the rotation centre in the configured system.
const double kJibLength = -18.0;
// Equals 2^32 - 1, which a double holds exactly. The lift moves pass it as their velocity instead
// of reading a limit from the axis.
const double kMaxVelocity = 4294967295.0;

struct SXyTarget
{
    double x;
    double y;
};

// The corners of a rectangle 98.77 wide and 62.99 high. The interlock case uses entries 0 and 1 as
// two different places, so keep those distinct when editing the list.
const SXyTarget XyTargets[] = {
    {-49.51, -121.49},
    {49.26, -121.49},
    {-49.51, -58.5},
    {49.26, -58.5},
};

int Result = 0;
dev_hdl hAxisSystem = 0;
// Holds the lift axis found by name, despite the X in its name; it serves to check that index 2
// gives the same handle.
dev_hdl hAxisX = 0;

// The SDK text of Result, a positive code counting as success.
const char* resultText()
{
    return ErrorToString(Result > 0 ? 0 : Result);
}

// The lift to its highest position.
void moveLiftUp(dev_hdl hLiftAxis)
{
    // The upper end is read from the axis, so the helper follows the configured travel range.
    double MaxPos = 0.0;
    Result = OXA_GetAxisPosMax(hLiftAxis, &MaxPos);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXA_MoveToPos(hLiftAxis, MaxPos, kMaxVelocity, 0);
    BOOST_CHECK_EQUAL(0x0000, Result);
    const bool TargetReached = Scenario::waitAxisTargetReached(hLiftAxis, Result, 5);
    BOOST_CHECK_EQUAL(TargetReached, true);
}

// The lift goes to position 0 and back to its highest position.
void moveLiftDownAndUp()
{
    dev_hdl hLiftAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 2, &hLiftAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    Result = OXA_MoveToPos(hLiftAxis, 0.0, kMaxVelocity, 0);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // The lower position has to be reached before the upward move is commanded, otherwise the lift
    // would turn round early. After a missed target the lift is still sent up.
    const bool TargetReached = Scenario::waitAxisTargetReached(hLiftAxis, Result, 5);
    BOOST_CHECK_EQUAL(TargetReached, true);
    moveLiftUp(hLiftAxis);
}

// Every target point in turn at the speed factor, the lift down and up at
// each.
void visitTargets(double SpeedFactor)
{
    for (const SXyTarget& Target : XyTargets) {
        Result = OXA_MoveToPosXY(hAxisSystem, Target.x, Target.y, SpeedFactor, 0);
        BOOST_CHECK_EQUAL(0x0000, Result);
        // The lift moves only after the wait for the x/y target. Since moveLiftDownAndUp ends at
        // the top, the next x/y move starts with the lift raised.
        const bool TargetReached = Scenario::waitSystemTargetReached(hAxisSystem, Result, 5);
        BOOST_CHECK_EQUAL(TargetReached, true);
        moveLiftDownAndUp();
    }
}

} // namespace

BOOST_AUTO_TEST_CASE(testCapiOpen)
{
    Result = OXB_Open(kConfigFolder, nullptr);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXA_LookupAxisByName("Gyrel_1_Lift", &hAxisX);
    BOOST_CHECK_GT(hAxisX, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXA_LookupAxisSystemByName("Gyrel_1", &hAxisSystem);
    BOOST_CHECK_GT(hAxisSystem, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    const int AxisSystemCount = static_cast<int>(OXA_GetNoOfAxisSystems());
    BOOST_CHECK_GT(AxisSystemCount, 0);
    int i = 0;
    // The loop variable outlives the loop as the search result. With two systems, a match at the
    // second leaves 1, which passes the check below; no match leaves 2, which fails it.
    for (; i < AxisSystemCount; ++i) {
        dev_hdl hSystem = 0;
        Result = OXA_GetAxisSystemHandle(static_cast<uint8_t>(i), &hSystem);
        // The handle is trusted only when the call returned 0, so a failed query can't pass as a
        // match.
        if (Result == 0 && hSystem == hAxisSystem)
            break;
    }
    BOOST_CHECK_LT(i, AxisSystemCount);

    dev_hdl hAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 2, &hAxis);
    BOOST_CHECK_EQUAL(hAxisX, hAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Result = OXB_Log("C-API Log Test Message");
    BOOST_CHECK_EQUAL(Result, 0x0000);
}

BOOST_AUTO_TEST_CASE(testAxisSystemEnable)
{
    Result = OXA_Enable(hAxisSystem);
    BOOST_CHECK_EQUAL(Result, 0x0000);
    // Expects three axes and asks each for its own state, since the return code of the system call
    // says nothing about a single drive.
    for (int Index = 0; Index < 3; ++Index) {
        dev_hdl hAxis = 0;
        Result = OXA_GetAxisHandle(hAxisSystem, static_cast<uint8_t>(Index), &hAxis);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        Result = OXA_IsAxisEnabled(hAxis);
        BOOST_CHECK_GT(Result, 0);
    }
}

BOOST_AUTO_TEST_CASE(testAxisSystemHoming)
{
    OXA_FindHome(hAxisSystem);
    // Homing counts as successful only if it is attained within 10 seconds; the cases that follow
    // rely on the positions it establishes.
    const bool HomingAttained = Scenario::waitHomingAttained(hAxisSystem, Result, 10);
    BOOST_CHECK_EQUAL(HomingAttained, true);
}

// Compares the x/y position reported by the system with one computed from the rotation and radius
// axes. The readings come from separate calls, so they agree only while the axes stand still,
// which is why this case sits between homing and the first moves.
BOOST_AUTO_TEST_CASE(testCoordinateConversion)
{
    double PosX = 0.0;
    double PosY = 0.0;
    Result = OXA_GetActualPostitionXY(hAxisSystem, &PosX, &PosY);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_TEST_MESSAGE("PosX: " << PosX << "  PosY: " << PosY);

    dev_hdl RotationAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 0, &RotationAxis);
    BOOST_CHECK_NE(0, RotationAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    dev_hdl RadiusAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 1, &RadiusAxis);
    BOOST_CHECK_NE(0, RadiusAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    double Azimuth = 0.0;
    Result = OXA_GetAxisPosIs(RotationAxis, &Azimuth);
    BOOST_CHECK_EQUAL(0x0000, Result);
    double Radius = 0.0;
    Result = OXA_GetAxisPosIs(RadiusAxis, &Radius);
    BOOST_CHECK_EQUAL(0x0000, Result);
    BOOST_TEST_MESSAGE("Azimuth: " << Azimuth << "  Radius: " << Radius);

    // The point (Radius, J) turned by the azimuth.
    const double c = std::sqrt(Radius * Radius + kJibLength * kJibLength);
    // Taking sine for x and cosine for y of this complementary angle equals the usual cosine and
    // sine of azimuth plus offset angle. With Radius 24 and azimuth 0, c is 30 and the result is
    // (24, -18); a quarter turn gives (18, 24). The azimuth has to be in radians.
    const double a = M_PI / 2 - Azimuth - std::atan2(kJibLength, Radius);
    const double x = std::sin(a) * c;
    const double y = std::cos(a) * c;
    BOOST_TEST_MESSAGE("X: " << x << "  Y: " << y);
    // The tolerance is a percentage, not a length: 0.0001 percent of 100 is 0.0001.
    BOOST_CHECK_CLOSE(PosX, x, 0.0001);
    BOOST_CHECK_CLOSE(PosY, y, 0.0001);
}

BOOST_AUTO_TEST_CASE(testPositioning)
{
    visitTargets(1.0);
}

BOOST_AUTO_TEST_CASE(testPositioningSlow)
{
    visitTargets(0.3);
}

BOOST_AUTO_TEST_CASE(testSafePositioning)
{
    dev_hdl hLiftAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 2, &hLiftAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    // A simulated lift never reaches the upper-limit input.
    Result = OXB_IsSimulated(hLiftAxis);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    // Returns before any property or position is changed, so a simulated system goes on to the
    // next case untouched.
    if (Result > 0) {
        BOOST_TEST_MESSAGE(
            "Skipping testSafePositioning because it is not supported by simulated devices");
        return;
    }

    // The interlock has to be off first, because the x/y move below is made with the lift lowered.
    Result = OXB_SetDeviceProperty(hAxisSystem, 0, 0.0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXA_MoveToPos(hLiftAxis, 0.0, kMaxVelocity, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    bool TargetReached = Scenario::waitAxisTargetReached(hLiftAxis, Result, 5);
    BOOST_CHECK_EQUAL(TargetReached, true);

    double SensorState = 0.0;
    Result = OXB_GetDeviceProperty(hAxisSystem, 1, &SensorState);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // If the input still read 1 with the lift at 0, the refusal tested below would prove nothing,
    // so the case ends here.
    BOOST_REQUIRE_NE(SensorState, 1);

    // Allowed while safe positioning is off.
    Result = OXA_MoveToPosXY(hAxisSystem, XyTargets[0].x, XyTargets[0].y, 1.0, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    TargetReached = Scenario::waitSystemTargetReached(hAxisSystem, Result, 5);
    BOOST_CHECK_EQUAL(TargetReached, true);

    // Refused while the lift is not at its upper limit.
    Result = OXB_SetDeviceProperty(hAxisSystem, 0, 1.0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    // Aims at a different point from the one just reached, so acceptance would mean real motion.
    // No wait follows, as the call is expected to return exactly -1.
    Result = OXA_MoveToPosXY(hAxisSystem, XyTargets[1].x, XyTargets[1].y, 1.0, 0);
    BOOST_CHECK_EQUAL(Result, -0x0001);

    // Commands the lift axis directly, which has to work with the interlock on, or the system
    // could not be brought back to a permitted state.
    moveLiftUp(hLiftAxis);

    Result = OXB_GetDeviceProperty(hAxisSystem, 1, &SensorState);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    BOOST_CHECK_EQUAL(SensorState, 1);

    // Allowed with the lift up.
    Result = OXA_MoveToPosXY(hAxisSystem, XyTargets[1].x, XyTargets[1].y, 1.0, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    TargetReached = Scenario::waitSystemTargetReached(hAxisSystem, Result, 5);
    BOOST_CHECK_EQUAL(TargetReached, true);

    // Puts the property back to the value set at the start of this case.
    Result = OXB_SetDeviceProperty(hAxisSystem, 0, 0.0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testAxesDisable)
{
    Result = OXA_Disable(hAxisSystem);
    BOOST_CHECK_EQUAL(0x0000, Result);
    // Gives the drives 200 ms to leave the enabled state before they are queried.
    Zub::CThread::sleep(200);
    const int AxisCount = static_cast<int>(OXA_GetAxisSystemAxisNumber(hAxisSystem));
    BOOST_CHECK_GT(AxisCount, 0);
    for (int Index = 0; Index < AxisCount; ++Index) {
        dev_hdl Axis = 0;
        Result = OXA_GetAxisHandle(hAxisSystem, static_cast<uint8_t>(Index), &Axis);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        BOOST_CHECK_GT(Axis, 0);
        Result = OXA_IsAxisEnabled(Axis);
        // Requires exactly 0, so a negative error code fails here as well as an axis that is still
        // enabled.
        BOOST_CHECK_EQUAL(0, Result);
        Result = OXA_IsAxisInFaultState(Axis);
        BOOST_CHECK_EQUAL(0, Result);
    }
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    Result = OXB_Stop();
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXB_Close();
    BOOST_CHECK_EQUAL(0x0000, Result);
}

ORX_SCENARIO_MAIN(false, kConfigFolder)
