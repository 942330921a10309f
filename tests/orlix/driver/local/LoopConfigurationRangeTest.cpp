// Loop parameters that would stop a loop from working, refused while the
// configuration is read: a negative integral time or MaxU below MinU (the
// output stays at 0 for ever), an inverted or unreadable set-point range
// (set points would pass unclamped), and a sample time of 0 for the loops
// without a floor of their own (the loop would take a whole core).
#include "orlix/common/Exceptions.h"
#include "orlix/core/BoostPropertyConfigurator.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/driver/local/LocalControllerChannelFactory.h"
#include "tests/orlix/driver/local/LocalIoFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace LoopConfigurationRangeCases {

// Names channels that the fixture creates, so the wiring is valid in every case and a refusal
// comes from the parameter under test.
const char* const Wiring = "<Input><Type>Orx::CAnalogChannelLoopIn</Type><Channel>Temp</Channel></Input>"
                           "<Output><Type>Orx::CAnalogChannelLoopOut</Type><Channel>Heater</Channel></Output>";

// Takes texts and not numbers, so that they reach the parser exactly as written in a
// configuration. The other parameters are fixed at accepted values.
std::string pid(const std::string& ti, const std::string& minU, const std::string& maxU)
{
    return "<Type>Orx::CPIDControlLoop</Type><Enabled>false</Enabled><PIDParam Name=\"P\" K=\"1\" Ti=\"" + ti +
           "\" Td=\"0\" DerivativeGainLimit=\"10\" MinU=\"" + minU + "\" MaxU=\"" + maxU +
           "\" DisabledU=\"0\" SampleTime_ms=\"20\" Setpoint=\"0\"/>" + Wiring;
}

std::string loopWithSampleTime(const std::string& type, const std::string& sampleTime)
{
    // The two-level loop gets its thresholds and levels as well. Both thresholds are 1, which is
    // accepted, as the case with a sample time of 1 shows.
    const std::string parameters = type == "Orx::CTwoLevelControlLoop"
                                       ? "LowerThreshold=\"1\" UpperThreshold=\"1\" U_Up=\"1\" U_Down=\"0\" "
                                         "U_Disabled=\"0\""
                                       : "U_Disabled=\"0\"";
    return "<Type>" + type + "</Type><Parameters " + parameters + " Setpoint=\"0\" SampleTime_ms=\"" + sampleTime +
           "\"/>" + Wiring;
}

struct SLoopCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::string loop;
    std::string more; // beside the ControlLoop element
    // The whole expected message, or an empty text if the configuration has to be accepted.
    const char* refused;
};

class LoopConfigurationRange : public OrxTest::CLocalIoFixture, public ::testing::WithParamInterface<SLoopCase>
{
protected:
    // Configures one channel from the current case and returns the message of the configuration
    // exception, or an empty text if none was thrown.
    std::string configure()
    {
        // The configurator creates the channel through the factory registered for its type, so
        // this has to come before configure.
        environment()->getIoChannellFactoryRegistry().put(std::make_shared<Orx::CLocalControllerChannelFactory>());
        boost::property_tree::ptree tree = OrxTest::orlixTree(
            "<ChannelList><Channel><Type>Orx::CLocalControllerChannel</Type><ChannelName>Loop1</ChannelName>"
            "<ControlLoop>" +
            GetParam().loop + "</ControlLoop>" + GetParam().more + "</Channel></ChannelList>");
        return OrxTest::messageOf<Orx::CConfigurationException>(
            [&] { Orx::CBoostPropertyConfigurator(tree).configure(); });
    }
};

TEST_P(LoopConfigurationRange, IsCheckedWhenTheChannelIsConfigured)
{
    // This line does the configuring, so it must stay ahead of the next one, which looks at the
    // result.
    EXPECT_EQ(GetParam().refused, configure());
    // Ties the two outcomes together: an accepted channel exists under its name, a refused one
    // must leave nothing registered.
    EXPECT_EQ(std::string(GetParam().refused).empty(), environment()->ioChannelRegistry().exists("Loop1"));
}

// The accepted cases sit on the limits: Ti of 0, MaxU equal to MinU (-10 and -10), Minimum equal
// to Maximum (5 and 5), and a sample time of 1. The refused ones lie beyond. The lower limit in a
// message comes from the partner value: Maximum 5 with Minimum 10 is reported as not at least 10,
// while a range without a Minimum gives no limit in the text. Messages on PID parameters and
// ranges start with the channel's name, those on sample times name the loop type instead.
INSTANTIATE_TEST_SUITE_P(
    Entries, LoopConfigurationRange,
    ::testing::Values(
        SLoopCase{"PidAccepted", pid("0", "-10", "-10"), "", ""},
        SLoopCase{"PidNegativeTi", pid("-1", "0", "100"), "",
                  "Channel \"Loop1\": Value \"-1\" of <xmlattr>.Ti is not a number of at least 0"},
        SLoopCase{"PidMaxUBelowMinU", pid("1", "0", "-5"), "",
                  "Channel \"Loop1\": Value \"-5\" of <xmlattr>.MaxU is not a number of at least 0"},
        SLoopCase{"RangeAccepted", pid("1", "0", "100"), "<SetpointRange Minimum=\"5\" Maximum=\"5\"/>", ""},
        SLoopCase{"RangeInverted", pid("1", "0", "100"), "<SetpointRange Minimum=\"10\" Maximum=\"5\"/>",
                  "Channel \"Loop1\": Value \"5\" of SetpointRange.<xmlattr>.Maximum is not a number of at least 10"},
        SLoopCase{"RangeNaNMaximum", pid("1", "0", "100"), "<SetpointRange Maximum=\"nan\"/>",
                  "Channel \"Loop1\": Value \"nan\" of SetpointRange.<xmlattr>.Maximum is not a number"},
        SLoopCase{"RangeUnreadableMinimum", pid("1", "0", "100"), "<SetpointRange Minimum=\"low\" Maximum=\"80\"/>",
                  "Channel \"Loop1\": Value \"low\" of SetpointRange.<xmlattr>.Minimum is not a number"},
        SLoopCase{"TwoLevelSampleTime1", loopWithSampleTime("Orx::CTwoLevelControlLoop", "1"), "", ""},
        SLoopCase{"TwoLevelSampleTime0", loopWithSampleTime("Orx::CTwoLevelControlLoop", "0"), "",
                  "SampleTime_ms 0 of Orx::CTwoLevelControlLoop is zero"},
        SLoopCase{"TwoLevelSampleTimeNegative", loopWithSampleTime("Orx::CTwoLevelControlLoop", "-5"), "",
                  "SampleTime_ms -5 of Orx::CTwoLevelControlLoop is negative"},
        SLoopCase{"ConditionalSampleTime1", loopWithSampleTime("Orx::CConditionalControlLoop", "1"), "", ""},
        SLoopCase{"ConditionalSampleTime0", loopWithSampleTime("Orx::CConditionalControlLoop", "0"), "",
                  "SampleTime_ms 0 of Orx::CConditionalControlLoop is zero"}),
    [](const ::testing::TestParamInfo<SLoopCase>& info) { return std::string(info.param.name); });

} // namespace LoopConfigurationRangeCases
