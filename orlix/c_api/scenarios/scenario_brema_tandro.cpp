// The two temperature controller channels of a laboratory reactor module:
// both looked up by name, every controller channel listed, the reaction
// loop's control switched on and off, then heated until it passes 39 and
// left to cool below 35 with its control off. Each wait has a time limit of
// its own, so a loop that never gets there fails its check instead of
// keeping the program waiting.
#define BOOST_TEST_MODULE scenario_brema_tandro
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_Controller_API.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

const char* const kConfigFolder = "config/testconfig_bremasdk";
const double kSetPoint = 40.0;
const double kHeatingThreshold = 39.0;
const double kCoolingThreshold = 35.0;
// One read a second; a reactor that has not got there by then never will.
const int kHeatingLimit_s = 60;
const int kCoolingLimit_s = 60;

int Result = 0;
dev_hdl ReactorZoneChannel = 0;
dev_hdl ReactionLoopChannel = 0;

// The SDK text of Result, a positive code counting as success.
const char* resultText()
{
    return ErrorToString(Result > 0 ? 0 : Result);
}

void pauseOneSecond()
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

BOOST_TEST_GLOBAL_FIXTURE(ArgsFixture);

BOOST_FIXTURE_TEST_CASE(testCapiOpen, ArgsFixture)
{
    Result = OXB_Open(Scenario::configFolder(*this, kConfigFolder), nullptr);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testDeviceNameLookup)
{
    Result = OXC_LookupChanByName("BremaTandro_1_ReactorZone", &ReactorZoneChannel);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_LookupChanByName("BremaTandro_1_ReactionLoop", &ReactionLoopChannel);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testChanneEnumeration)
{
    const int ChannelCount = static_cast<int>(OXC_GetNoOfControlChannels());
    BOOST_CHECK_GT(ChannelCount, -1);
    for (int i = 0; i < ChannelCount; ++i) {
        dev_hdl Channel = 0;
        char Name[128] = {};
        Result = OXC_GetChannelHandle(static_cast<uint8_t>(i), &Channel);
        BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
        Result = OXC_GetChanName(Channel, Name, sizeof Name);
        BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
        // A name that fills the buffer has no terminating zero.
        std::cout << "Channel[" << i << "]: " << std::string(Name, strnlen(Name, sizeof Name)) << std::endl;
    }
}

BOOST_AUTO_TEST_CASE(testBusStart)
{
    Result = OXB_Start();
    BOOST_CHECK_EQUAL(Result, 0x0000);
    Result = OXB_Log("C-API Log Test Message");
    BOOST_CHECK_EQUAL(Result, 0x0000);
}

BOOST_AUTO_TEST_CASE(testControlLoopEnable)
{
    Result = OXC_WriteSetPoint(ReactionLoopChannel, kSetPoint);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_EnableControlLoop(ReactionLoopChannel, 1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_IsControlLoopEnabled(ReactionLoopChannel);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    BOOST_CHECK(1 == Result);
    Result = OXC_EnableControlLoop(ReactionLoopChannel, 0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    Result = OXC_IsControlLoopEnabled(ReactionLoopChannel);
    BOOST_CHECK_MESSAGE(Result >= 0, resultText());
    BOOST_CHECK(0 == Result);
}

BOOST_AUTO_TEST_CASE(testControlLoopHeatingUp)
{
    Result = OXC_EnableControlLoop(ReactionLoopChannel, 1);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("Control loop enabled. This test runs until the actual value raises above "
                       << kHeatingThreshold);
    double ZoneValue = 0.0;
    double LoopValue = 0.0;
    int seconds = 0;
    do {
        Result = OXC_ReadActualValue(ReactorZoneChannel, &ZoneValue);
        if (Result < 0)
            break;
        Result = OXC_ReadActualValue(ReactionLoopChannel, &LoopValue);
        if (Result < 0)
            break;
        BOOST_TEST_MESSAGE("Actual values: Reaction Loop = " << LoopValue << "  Reactor Zone = " << ZoneValue);
        pauseOneSecond();
    } while (LoopValue < kHeatingThreshold && ++seconds < kHeatingLimit_s);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_REQUIRE_MESSAGE(LoopValue >= kHeatingThreshold,
                          "The reaction loop did not rise above " << kHeatingThreshold << " within "
                                                                  << kHeatingLimit_s << " s");

    Result = OXC_EnableControlLoop(ReactionLoopChannel, 0);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_TEST_MESSAGE("Control loop disabled. This test runs until the actual value drops below "
                       << kCoolingThreshold);
    seconds = 0;
    do {
        Result = OXC_ReadActualValue(ReactionLoopChannel, &LoopValue);
        if (Result < 0)
            break;
        BOOST_TEST_MESSAGE("Reaction Loop Actual value: " << LoopValue);
        pauseOneSecond();
    } while (LoopValue > kCoolingThreshold && ++seconds < kCoolingLimit_s);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
    BOOST_REQUIRE_MESSAGE(LoopValue <= kCoolingThreshold,
                          "The reaction loop did not drop below " << kCoolingThreshold << " within "
                                                                  << kCoolingLimit_s << " s");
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
