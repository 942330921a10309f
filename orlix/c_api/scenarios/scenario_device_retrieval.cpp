// Handles by index and by name agree: every pump, analog input channel and
// controller channel of the configuration is taken by its index, named, and
// looked up again by that name. The configuration is opened and left open:
// nothing is started, stopped or closed.
#define BOOST_TEST_MODULE scenario_device_retrieval
#include "orlix/c_api/scenarios/ScenarioFrame.h"

#include "orlix/c_api/Orlix_AnalogIO_API.h"
#include "orlix/c_api/Orlix_Controller_API.h"

#include <cstring>
#include <string>

namespace {

const char* const kConfigFolder = "config/testconfig_bremasdk";

int Result = 0;

// The SDK text of Result, a positive code counting as success.
const char* resultText()
{
    return ErrorToString(Result > 0 ? 0 : Result);
}

// The text in a name buffer that a naming call filled; a name that fills the
// buffer has no terminating zero.
template <std::size_t N> std::string nameIn(const char (&buffer)[N])
{
    return std::string(buffer, strnlen(buffer, N));
}

} // namespace

BOOST_TEST_GLOBAL_FIXTURE(ArgsFixture);

BOOST_FIXTURE_TEST_CASE(testCapiOpen, ArgsFixture)
{
    Result = OXB_Open(Scenario::configFolder(*this, kConfigFolder), nullptr);
    BOOST_REQUIRE_MESSAGE(Result >= 0, resultText());
}

BOOST_AUTO_TEST_CASE(testPumpDeviceHandles)
{
    const int NumberOfPumps = static_cast<int>(OXP_GetNoOfPumps());
    BOOST_CHECK(NumberOfPumps >= 0);
    BOOST_TEST_MESSAGE("Number of pumps " << NumberOfPumps);
    for (int i = 0; i < NumberOfPumps; ++i) {
        dev_hdl Pump = 0;
        dev_hdl NamedPump = 0;
        // Cleared for each element: a naming call that fails leaves no name
        // of an earlier one behind.
        char Name[64] = {};
        Result = OXP_GetPumpHandle(static_cast<uint8_t>(i), &Pump);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        Result = OXP_GetPumpName(Pump, Name, sizeof Name);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        std::memset(Name, 0, sizeof Name);
        Result = OXB_GetDevName(Pump, Name, sizeof Name);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        const std::string name = nameIn(Name);
        BOOST_TEST_MESSAGE("Name of pump " << i << ": " << name);
        Result = OXP_LookupPumpByName(name.c_str(), &NamedPump);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        BOOST_CHECK_EQUAL(Pump, NamedPump);
    }
}

BOOST_AUTO_TEST_CASE(testBremapChannelHandles)
{
    const int NumberOfChannels = static_cast<int>(OXAIO_GetNoOfInputChannels());
    BOOST_CHECK(NumberOfChannels >= 0);
    BOOST_TEST_MESSAGE("Number of analog input channels " << NumberOfChannels);
    for (int i = 0; i < NumberOfChannels; ++i) {
        dev_hdl AnalogIn = 0;
        dev_hdl NamedAnalogIn = 0;
        char Name[64] = {};
        Result = OXAIO_GetInChanHandle(static_cast<uint8_t>(i), &AnalogIn);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        Result = OXAIO_GetChanName(AnalogIn, Name, sizeof Name);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        const std::string name = nameIn(Name);
        BOOST_TEST_MESSAGE("Name of analog input channel " << i << ": " << name);
        Result = OXAIO_LookupInChanByName(name.c_str(), &NamedAnalogIn);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        BOOST_CHECK_EQUAL(AnalogIn, NamedAnalogIn);
    }
}

BOOST_AUTO_TEST_CASE(testControllerHandles)
{
    const int NumberOfChannels = static_cast<int>(OXC_GetNoOfControlChannels());
    BOOST_CHECK(NumberOfChannels >= 0);
    if (NumberOfChannels <= 0)
        return;
    BOOST_TEST_MESSAGE("Number of control channels " << NumberOfChannels);
    for (int i = 0; i < NumberOfChannels; ++i) {
        dev_hdl Controller = 0;
        dev_hdl NamedController = 0;
        char Name[64] = {};
        Result = OXC_GetChannelHandle(static_cast<uint8_t>(i), &Controller);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        Result = OXC_GetChanName(Controller, Name, sizeof Name);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        const std::string name = nameIn(Name);
        BOOST_TEST_MESSAGE("Name of control channel " << i << ": " << name);
        Result = OXC_LookupChanByName(name.c_str(), &NamedController);
        BOOST_CHECK_MESSAGE(Result >= 0, resultText());
        BOOST_CHECK_EQUAL(Controller, NamedController);
    }
}

ORX_SCENARIO_MAIN(true, kConfigFolder)
