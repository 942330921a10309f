// A fourth-generation syringe pump with an absolute position encoder and a
// four-position valve: look-up, enabling, the refused reference move and
// position-counter restore, and the valve through all its positions and
// back.
#define BOOST_TEST_MODULE scenario_vantis4
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "platform/Orlix_Valve_API/Orlix_Valve_API.h"

namespace {

const char* const kDefaultConfigFolder = "config/testconfig_bremasdk";

int Result = 0;
// Set by the look-up case and used by the cases after it, which Boost.Test runs in the order of
// their declaration.
dev_hdl PumpHandle = 0;

// The message of a success check: the error text of a failed call.
std::string resultMessage()
{
    return Result < 0 ? Scenario::errorString(Result) : std::string("Result");
}

} // namespace

BOOST_TEST_GLOBAL_FIXTURE(ArgsFixture);

// The test case is derived from ArgsFixture, which is why it can pass itself to configFolder.
BOOST_FIXTURE_TEST_CASE(testCapiOpen, ArgsFixture)
{
    Result = OXB_Open(Scenario::configFolder(*this, kDefaultConfigFolder), nullptr);
    // Positive codes count as success here. A failed BOOST_REQUIRE ends the current case, but the
    // cases after it still run.
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXP_LookupPumpByName("Vantis_S_1_Pump", &PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
    Result = OXB_Log("C-API Log Test Message");
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
}

BOOST_AUTO_TEST_CASE(testPumpEnable)
{
    Result = OXP_IsInFaultState(PumpHandle);
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
    BOOST_CHECK_GT(Result, -1);
    // A fault is cleared before enabling; the pause below then gives the drive 500 ms before its
    // state is read.
    if (Result != 0) {
        Result = OXP_ClearFault(PumpHandle);
        BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
    }
    Result = OXP_Enable(PumpHandle);
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
    Zub::CThread::sleep(500);
    Result = OXP_IsEnabled(PumpHandle);
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
    BOOST_CHECK_GT(Result, 0);
}

// Success here means being refused: with position sensing initialised, both calls must return
// -0x00CA, which is -202. If the first were accepted, the case would end there and the second
// would not be tried.
BOOST_AUTO_TEST_CASE(testCalibration)
{
    Result = OXP_IsPositionSensingInitialized(PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
    BOOST_REQUIRE_EQUAL(1, Result);

    char ErrorText[128] = {};
    Result = OXP_SyringePumpCalibrate(PumpHandle);
    BOOST_REQUIRE_EQUAL(-0x00CA, Result);
    // The text is fetched directly after the refused call, before another SDK call can replace the
    // last error.
    OXB_GetExtendedLastErrorString(ErrorText, sizeof ErrorText);
    BOOST_TEST_MESSAGE("Error: " << std::string(ErrorText, strnlen(ErrorText, sizeof ErrorText)));

    Result = OXP_RestoreDrivePosCnt(PumpHandle, 0);
    BOOST_REQUIRE_EQUAL(-0x00CA, Result);
    OXB_GetExtendedLastErrorString(ErrorText, sizeof ErrorText);
    BOOST_TEST_MESSAGE("Error: " << std::string(ErrorText, strnlen(ErrorText, sizeof ErrorText)));
}

BOOST_AUTO_TEST_CASE(testValve)
{
    Result = OXP_HasValve(PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());
    BOOST_REQUIRE_EQUAL(1, Result);
    dev_hdl ValveHandle = 0;
    Result = OXP_GetValveHandle(PumpHandle, &ValveHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultMessage());

    int NumberOfValvePositions = static_cast<int>(OXV_NumberOfValvePositions(ValveHandle));
    BOOST_REQUIRE_EQUAL(NumberOfValvePositions, 4);
    BOOST_TEST_MESSAGE("Number of valve positions: " << NumberOfValvePositions);
    // Remembered so that the valve can be put back at the end. A negative value is an error code
    // and ends the case before the valve is moved.
    int CurrentValvePosition = static_cast<int>(OXV_ActualValvePosition(ValveHandle));
    BOOST_REQUIRE_GE(CurrentValvePosition, 0);

    // Visits positions 0 to 3 with a second for each. The checks inside do not end the case, so a
    // refused position still lets the loop go on and the valve return to where it started.
    for (int i = 0; i < NumberOfValvePositions; ++i) {
        Result = OXV_SwitchValveToPosition(ValveHandle, i);
        BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
        Zub::CThread::sleep(1000);
    }
    Result = OXV_SwitchValveToPosition(ValveHandle, CurrentValvePosition);
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    // Stop comes before close, so that communication has ended when the bus is released.
    Result = OXB_Stop();
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
    Result = OXB_Close();
    BOOST_CHECK_MESSAGE(Result >= 0, resultMessage());
}

ORX_SCENARIO_MAIN(true, kDefaultConfigFolder)
