// A pressure controller built at run time: the first analog input channel
// (the pressure sensor) and the first pump are joined into a software PID
// channel whose control value is the pump's flow. The pump's syringe is
// filled, then the loop holds the set point for a minute while the program
// reports the pressure and the pump's flow.
#define BOOST_TEST_MODULE capi_dynamic_controller_test
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"

#include <chrono>
#include <thread>

namespace {

const char* const kConfigFolder = "config/testconfig_bremasdk";
// The created channel drives the pump's flow.
const uint32_t kPumpOutput = 3;
const double kSetPoint = 2.0;
const int kControlSeconds = 60;

int Result = 0;
dev_hdl PumpHandle = 0;
dev_hdl ControlChannel = 0;

// The SDK text of Result, a positive code counting as success.
const char* resultText()
{
    return ErrorToString(Result > 0 ? 0 : Result);
}

} // namespace

BOOST_TEST_GLOBAL_FIXTURE(ArgsFixture);

BOOST_FIXTURE_TEST_CASE(testCapiOpen, ArgsFixture)
{
    Result = OXB_Open(Scenario::configFolder(*this, kConfigFolder), nullptr);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testCapiBuildController)
{
    dev_hdl AnalogInChannel = 0;
    Result = OXAIO_GetInChanHandle(0, &AnalogInChannel);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_GetPumpHandle(0, &PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_CreatePIDControlChannel(AnalogInChannel, PumpHandle, kPumpOutput, &ControlChannel);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testSetControlParam)
{
    Result = OXC_SetPIDParameter(ControlChannel, 0, 0.1);  // K
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 2, 0);    // Td
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 1, 100);  // Ti
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 3, 0);    // DerivativeGainLimit
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 4, 250);  // Tt
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 6, 0);    // MinU
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 5, 100);  // MaxU
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 7, 0);    // DisabledU
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 8, 0);    // Setpoint
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_SetPIDParameter(ControlChannel, 9, 50);   // SampleTime_ms
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Result = OXB_Log("C-API Log Test Message");
    BOOST_CHECK_EQUAL(Result, 0x0000);
}

// Fills the syringe: aspirates at the highest flow for at most 30 s.
BOOST_AUTO_TEST_CASE(testCapiPreparePump)
{
    Result = OXP_SetFlowUnit(PumpHandle, -3, 68, 60);  // ml/min
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_ClearFault(PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_Enable(PumpHandle);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    double maxFlow = 0.0;
    Result = OXP_GetFlowRateMax(PumpHandle, &maxFlow);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXP_GenerateFlow(PumpHandle, -maxFlow);
    Scenario::waitPumpingFinished(PumpHandle, Result, 30);
}

BOOST_AUTO_TEST_CASE(testControlLoop)
{
    Result = OXC_WriteSetPoint(ControlChannel, kSetPoint);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_EnableControlLoop(ControlChannel, 1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("Control loop enabled. Loop will run for " << kControlSeconds << " seconds.");
    for (int pass = 0; pass < kControlSeconds; ++pass) {
        double actualValue = 0.0;
        Result = OXC_ReadActualValue(ControlChannel, &actualValue);
        if (Result < 0)
            break;
        BOOST_TEST_MESSAGE("Actual value: " << actualValue);
        double currentFlow = 0.0;
        Result = OXP_GetFlowIs(PumpHandle, &currentFlow);
        if (Result < 0)
            break;
        BOOST_TEST_MESSAGE("Current flow: " << currentFlow);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("Control loop disabled");
    Result = OXC_EnableControlLoop(ControlChannel, 0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testCapiClose)
{
    Result = OXB_Stop();
    BOOST_CHECK_EQUAL(0x0000, Result);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    Result = OXB_Close();
    BOOST_CHECK_EQUAL(0x0000, Result);
}

ORX_SCENARIO_MAIN(true, kConfigFolder)
