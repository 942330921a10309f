// A 360-degree rotary/lift axis system: looked up through the C API and, in
// this process, as its class-layer object; enabled, homed, moved to four
// points with the lift going down and up at each, turned in many steps far
// beyond one turn and back at its largest and its smallest radius, started
// and stopped again and again with the radius kept, and disabled again.
// Its report goes under the name of the rotary/lift program.
#define BOOST_TEST_MODULE scenario_gyrel
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_MotionControl_API.h"
#include "orlix/c_api/scenarios/ScenarioAxisWaits.h"
#include "orlix/common/PolarPoint.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/driver/canopen/AxisSystem/Gyrel360.h"

#include <cstdint>

namespace {

const char* const kConfigFolder = "config/testconfig_bremasdk";
const double kMaxVelocity = 4294967295.0;

struct SXyTarget
{
    double x;
    double y;
};

const SXyTarget XyTargets[] = {
    {-49.51, -121.49},
    {49.26, -121.49},
    {-49.51, -58.5},
    {49.26, -58.5},
};

int Result = 0;
dev_hdl hAxisSystem = 0;
dev_hdl hAxisX = 0;
// The environment's own object; valid until OXB_Close.
Orx::CGyrel360* Gyrel = nullptr;

// The SDK text of Result, a positive code counting as success.
const char* resultText()
{
    return ErrorToString(Result > 0 ? 0 : Result);
}

// Starts the move to a polar target through its x/y point.
void moveToPolar(const Orx::CPolarPoint& Target)
{
    const Orx::CPoint Point = Gyrel->toCartesianPoint(Target);
    Result = OXA_MoveToPosXY(hAxisSystem, Point.x(), Point.y(), 1.0, 0);
}

// Steps of StepDegrees from the azimuth of Target, Count times; false at
// the first refused move or missed target. The azimuth is never folded, so
// it runs far beyond one turn.
bool rotateSteps(Orx::CPolarPoint& Target, double StepDegrees, int Count)
{
    bool LoopSuccess = false;
    for (int Step = 0; Step < Count; ++Step) {
        LoopSuccess = false;
        Target.setAzimuth(Target.azimuth() + Orx::CPolarPoint::degreeToRadians(StepDegrees));
        moveToPolar(Target);
        if (Result < 0)
            break;
        if (!Scenario::waitSystemTargetReached(hAxisSystem, Result, 3))
            break;
        LoopSuccess = true;
    }
    return LoopSuccess;
}

// From azimuth 0 at the radius, Count steps forward and as many back.
void rotateAndReturn(double Radius, double StepDegrees, int Count)
{
    Orx::CPolarPoint Target(0.0, Radius);
    moveToPolar(Target);
    BOOST_CHECK_EQUAL(0x0000, Result);
    const bool TargetReached = Scenario::waitSystemTargetReached(hAxisSystem, Result, 3);
    BOOST_CHECK_EQUAL(TargetReached, true);

    bool LoopSuccess = rotateSteps(Target, StepDegrees, Count);
    BOOST_CHECK_EQUAL(LoopSuccess, true);
    LoopSuccess = rotateSteps(Target, -StepDegrees, Count);
    BOOST_CHECK_EQUAL(LoopSuccess, true);
}

// Turns of 170 and of 1 degree at the radius that ReadRadius gives (the
// radius axis's highest or lowest position).
void rotateAtRadius(long (*ReadRadius)(dev_hdl, double*))
{
    // Without the class-layer object there are no polar targets.
    BOOST_REQUIRE(Gyrel != nullptr);
    dev_hdl RadiusAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 1, &RadiusAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    double Radius = 0.0;
    Result = ReadRadius(RadiusAxis, &Radius);
    BOOST_CHECK_EQUAL(0x0000, Result);
    rotateAndReturn(Radius, 170.0, 6);
    rotateAndReturn(Radius, 1.0, 30);
}

} // namespace

BOOST_AUTO_TEST_CASE(testCapiOpen)
{
    Result = OXB_Open(kConfigFolder, nullptr);
    BOOST_REQUIRE_EQUAL(0x0000, Result);
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXA_LookupAxisByName("Gyrel360_1_Lift", &hAxisX);
    BOOST_CHECK_GT(hAxisX, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    Result = OXA_LookupAxisSystemByName("Gyrel360_1", &hAxisSystem);
    BOOST_CHECK_GT(hAxisSystem, 0);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    const int AxisSystemCount = static_cast<int>(OXA_GetNoOfAxisSystems());
    BOOST_CHECK_GT(AxisSystemCount, 0);
    int i = 0;
    for (; i < AxisSystemCount; ++i) {
        dev_hdl hSystem = 0;
        Result = OXA_GetAxisSystemHandle(static_cast<uint8_t>(i), &hSystem);
        if (Result == 0 && hSystem == hAxisSystem)
            break;
    }
    BOOST_CHECK_LT(i, AxisSystemCount);

    dev_hdl hAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 2, &hAxis);
    BOOST_CHECK_EQUAL(hAxisX, hAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());

    // An unregistered name throws the name server's configuration exception,
    // which ends this test case.
    Gyrel = dynamic_cast<Orx::CGyrel360*>(Orx::IAxisSystem::NameServer.lookup("Gyrel360_1"));
    BOOST_CHECK(Gyrel != nullptr);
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
    const bool HomingAttained = Scenario::waitHomingAttained(hAxisSystem, Result, 20);
    BOOST_CHECK_EQUAL(HomingAttained, true);
    Zub::CThread::sleep(500);
}

BOOST_AUTO_TEST_CASE(testPositioning)
{
    for (const SXyTarget& Target : XyTargets) {
        Result = OXA_MoveToPosXY(hAxisSystem, Target.x, Target.y, 1.0, 0);
        BOOST_CHECK_EQUAL(0x0000, Result);
        bool TargetReached = Scenario::waitSystemTargetReached(hAxisSystem, Result, 5);
        BOOST_CHECK_EQUAL(TargetReached, true);

        dev_hdl hLiftAxis = 0;
        Result = OXA_GetAxisHandle(hAxisSystem, 2, &hLiftAxis);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());

        double MinPos = 0.0;
        Result = OXA_GetAxisPosMin(hLiftAxis, &MinPos);
        BOOST_CHECK_EQUAL(0x0000, Result);
        Result = OXA_MoveToPos(hLiftAxis, MinPos, kMaxVelocity, 0);
        BOOST_CHECK_EQUAL(0x0000, Result);
        TargetReached = Scenario::waitAxisTargetReached(hLiftAxis, Result, 5);
        BOOST_CHECK_EQUAL(TargetReached, true);

        double MaxPos = 0.0;
        Result = OXA_GetAxisPosMax(hLiftAxis, &MaxPos);
        BOOST_CHECK_EQUAL(0x0000, Result);
        Result = OXA_MoveToPos(hLiftAxis, MaxPos, kMaxVelocity, 0);
        BOOST_CHECK_EQUAL(0x0000, Result);
        TargetReached = Scenario::waitAxisTargetReached(hLiftAxis, Result, 5);
        BOOST_CHECK_EQUAL(TargetReached, true);
    }
}

BOOST_AUTO_TEST_CASE(testRotationMaxRadius)
{
    rotateAtRadius(OXA_GetAxisPosMax);
}

BOOST_AUTO_TEST_CASE(testRotationMinRadius)
{
    rotateAtRadius(OXA_GetAxisPosMin);
}

BOOST_AUTO_TEST_CASE(testStop)
{
    BOOST_REQUIRE(Gyrel != nullptr);
    dev_hdl RadiusAxis = 0;
    Result = OXA_GetAxisHandle(hAxisSystem, 1, &RadiusAxis);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    double MaxPos = 0.0;
    OXA_GetAxisPosMax(RadiusAxis, &MaxPos);

    Orx::CPolarPoint Target(0.0, MaxPos);
    moveToPolar(Target);
    BOOST_CHECK_EQUAL(0x0000, Result);
    const bool TargetReached = Scenario::waitSystemTargetReached(hAxisSystem, Result, 3);
    BOOST_CHECK_EQUAL(TargetReached, true);

    Target.setAzimuth(Target.azimuth() - Orx::CPolarPoint::degreeToRadians(170.0));
    const Orx::CPoint Point = Gyrel->toCartesianPoint(Target);

    double Radius1 = 0.0;
    Result = OXA_GetAxisPosIs(RadiusAxis, &Radius1);
    BOOST_CHECK_EQUAL(0x0000, Result);
    for (int Cycle = 0; Cycle < 5; ++Cycle) {
        Result = OXA_MoveToPosXY(hAxisSystem, Point.x(), Point.y(), 1.0, 0);
        BOOST_CHECK_EQUAL(0x0000, Result);
        OXA_StopMove(hAxisSystem);
        Zub::CThread::sleep(700);
    }
    double Radius2 = 0.0;
    Result = OXA_GetAxisPosIs(RadiusAxis, &Radius2);
    BOOST_CHECK_EQUAL(0x0000, Result);

    // Stopping a rotation right after its start leaves the radius where it
    // was; a simulated axis gets a little slack.
    const int Simulated = static_cast<int>(OXB_IsSimulated(RadiusAxis));
    BOOST_CHECK_MESSAGE(Simulated >= 0, ErrorToString(Simulated > 0 ? 0 : Simulated));
    if (Simulated != 0)
        BOOST_CHECK_CLOSE(Radius1, Radius2, 1.2);
    else
        BOOST_CHECK_CLOSE(Radius1, Radius2, 0.0000001);
}

BOOST_AUTO_TEST_CASE(testAxesDisable)
{
    Result = OXA_Disable(hAxisSystem);
    BOOST_CHECK_EQUAL(0x0000, Result);
    Zub::CThread::sleep(200);
    const int AxisCount = static_cast<int>(OXA_GetAxisSystemAxisNumber(hAxisSystem));
    BOOST_CHECK_GT(AxisCount, 0);
    for (int Index = 0; Index < AxisCount; ++Index) {
        dev_hdl Axis = 0;
        Result = OXA_GetAxisHandle(hAxisSystem, static_cast<uint8_t>(Index), &Axis);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        BOOST_CHECK_GT(Axis, 0);
        Result = OXA_IsAxisEnabled(Axis);
        BOOST_CHECK_EQUAL(0, Result);
        Result = OXA_IsAxisInFaultState(Axis);
        BOOST_CHECK_EQUAL(0, Result);
    }
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    // The class-layer object goes with the environment.
    Gyrel = nullptr;
    Result = OXB_Stop();
    BOOST_CHECK_EQUAL(0x0000, Result);
    Result = OXB_Close();
    BOOST_CHECK_EQUAL(0x0000, Result);
}

ORX_SCENARIO_MAIN(false, kConfigFolder)
