// The runs of the controller and I/O scenario programs: on the shipped
// folder, on folders that lack what a program looks for or whose reactor
// never gets there, and with bad command lines.
#include "tests/orlix/c_api/scenarios/ScenarioRun.h"

#include <string>

namespace OrxTest {

namespace {


const std::string kPump =
    "<Device Name=\"Drive\"><Type>Orx::CSimAxis</Type><MinPosition>-60000</MinPosition>"
    "<MaxPosition>0</MaxPosition></Device>"
    "<Device Name=\"Pump\"><Type>Orx::CSyringePump</Type><DriveDevice>Drive</DriveDevice>"
    "<SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>"
    "<SyringeMaxPistonStroke_mm>60</SyringeMaxPistonStroke_mm></Device>";

const std::string kAnalogInDevice = "<Device Name=\"Rack\"><Type>Orx::CSimAnalogInDevice</Type></Device>";
const std::string kAnalogInChannel =
    "<Channel Name=\"Sensor\"><Type>Orx::CAnalogInChannel</Type><Device>Rack</Device>"
    "<ChannelNo>0</ChannelNo></Channel>";

// A reaction loop on a lag that stands for the reactor, as in the shipped
// folder but with the loop's highest output and its disabled output given.
std::string reactionLoop(const std::string& name, int maxU, int disabledU)
{
    return "<Channel Name=\"" + name +
           "\"><Type>Orx::CLocalControllerChannel</Type><ControlLoop><Type>Orx::CPIDControlLoop</Type>"
           "<Enabled>false</Enabled><PIDParam Name=\"" + name +
           "\" K=\"5\" Ti=\"2\" Td=\"0\" DerivativeGainLimit=\"10\" MinU=\"0\" MaxU=\"" + std::to_string(maxU) +
           "\" DisabledU=\"" + std::to_string(disabledU) +
           "\" SampleTime_ms=\"50\" Setpoint=\"20\"/><Input><Type>Orx::CPT1Element</Type>"
           "<TimeConstant_s>0.5</TimeConstant_s></Input><InputSameAsOutput>true</InputSameAsOutput>"
           "</ControlLoop></Channel>";
}

void addPressureControlRuns(std::vector<SScenarioRun>& runs)
{
    const std::string program = "scenario_pressure_control";
    const std::string suite = "capi_dynamic_controller_test";
    SScenarioRun shipped;
    shipped.name = program;
    shipped.program = program;
    shipped.out = {"Running 7 test cases...", literal("Control loop enabled. Loop will run for 60 seconds.")};
    for (int pass = 0; pass < 60; ++pass) {
        shipped.out.push_back(number("Actual value: "));
        shipped.out.push_back(number("Current flow: "));
    }
    shipped.out.push_back("Control loop disabled");
    shipped.ignoredOut = {number("Fill level: ")};
    shipped.err = {"", kNoErrors};
    shipped.seconds = 70;
    runs.push_back(shipped);

    // No analog input: nothing is built, every later call on the channel or
    // the pump is refused, and the bus is still stopped and closed.
    SScenarioRun noInput;
    noInput.name = program + "_without_an_analog_input";
    noInput.program = program;
    noInput.files = configFolder("config/no_input", kPump, "");
    noInput.arguments = {"--", "config/no_input"};
    noInput.exitCode = 201;
    noInput.out = {
        "Running 7 test cases...",
        failedFatalCheck(program, "testCapiBuildController", "Value range of parameter exceeded"),
        failedFatalCheck(program, "testSetControlParam", "Invalid argument"),
        failedFatalCheck(program, "testCapiPreparePump", "Invalid argument"),
        failedFatalCheck(program, "testControlLoop", "Invalid argument"),
    };
    noInput.err = {"", failures(4, suite)};
    runs.push_back(noInput);

    addCommandLineRuns(runs, program, true);
}

void addBremaTandroRuns(std::vector<SScenarioRun>& runs)
{
    const std::string program = "scenario_brema_tandro";
    const std::string actualValues = number("Actual values: Reaction Loop = ") + number("  Reactor Zone = ");
    const std::string loopValue = number("Reaction Loop Actual value: ");
    const std::string heating = literal("Control loop enabled. This test runs until the actual value raises above 39");
    const std::string cooling = literal("Control loop disabled. This test runs until the actual value drops below 35");

    SScenarioRun shipped;
    shipped.name = program;
    shipped.program = program;
    shipped.out = {"Running 7 test cases...", literal("Channel[0]: BremaTandro_1_ReactionLoop"),
                   literal("Channel[1]: BremaTandro_1_ReactorZone"), heating, cooling};
    // Each wait reports a value a second, as many as it takes.
    shipped.ignoredOut = {actualValues, loopValue};
    shipped.err = {"", kNoErrors};
    shipped.seconds = 10;
    runs.push_back(shipped);

    // A reactor that cannot get hot enough, and one that cannot cool down:
    // each wait ends at its limit with its own text.
    const std::string zone = reactionLoop("BremaTandro_1_ReactorZone", 100, 20);
    SScenarioRun cold;
    cold.name = program + "_whose_reactor_never_passes_39";
    cold.program = program;
    cold.files = configFolder(kDefaultFolder, "", reactionLoop("BremaTandro_1_ReactionLoop", 30, 20) + zone);
    cold.exitCode = 201;
    cold.out = {"Running 7 test cases...", literal("Channel[0]: BremaTandro_1_ReactionLoop"),
                literal("Channel[1]: BremaTandro_1_ReactorZone"), heating,
                failedFatalCheck(program, "testControlLoopHeatingUp",
                            "The reaction loop did not rise above 39 within 60 s")};
    cold.ignoredOut = {actualValues};
    cold.err = {"", failures(1, program)};
    cold.seconds = 65;
    runs.push_back(cold);

    SScenarioRun hot;
    hot.name = program + "_whose_reactor_never_drops_below_35";
    hot.program = program;
    hot.files = configFolder(kDefaultFolder, "", reactionLoop("BremaTandro_1_ReactionLoop", 100, 50) + zone);
    hot.exitCode = 201;
    hot.out = {"Running 7 test cases...", literal("Channel[0]: BremaTandro_1_ReactionLoop"),
               literal("Channel[1]: BremaTandro_1_ReactorZone"), heating, cooling,
               failedFatalCheck(program, "testControlLoopHeatingUp", "The reaction loop did not drop below 35 within 60 s")};
    hot.ignoredOut = {actualValues, loopValue};
    hot.err = {"", failures(1, program)};
    hot.seconds = 70;
    runs.push_back(hot);

    // Without the reactor zone the look-up ends at its first check; every
    // later call on the channels is refused and nothing crashes.
    SScenarioRun noZone;
    noZone.name = program + "_without_its_reactor_zone";
    noZone.program = program;
    noZone.files = configFolder(kDefaultFolder, "", reactionLoop("BremaTandro_1_ReactionLoop", 100, 20));
    noZone.exitCode = 201;
    noZone.out = {
        "Running 7 test cases...",
        failedFatalCheck(program, "testDeviceNameLookup", "No such device"),
        literal("Channel[0]: BremaTandro_1_ReactionLoop"),
        failedFatalCheck(program, "testControlLoopEnable", "Invalid argument"),
        failedFatalCheck(program, "testControlLoopHeatingUp", "Invalid argument"),
    };
    noZone.err = {"", failures(3, program)};
    runs.push_back(noZone);

    addCommandLineRuns(runs, program, true);
}

void addDeviceRetrievalRuns(std::vector<SScenarioRun>& runs)
{
    const std::string program = "scenario_device_retrieval";
    SScenarioRun shipped;
    shipped.name = program;
    shipped.program = program;
    shipped.out = {"Running 4 test cases...",
                   "Number of pumps 2",
                   "Name of pump 0: Vantis_Low_Pressure_1_Pump",
                   "Name of pump 1: Vantis_S_1_Pump",
                   "Number of analog input channels 2",
                   "Name of analog input channel 0: AI0_Vantis_Low_Pressure_1_Pressure",
                   "Name of analog input channel 1: Vantis_S_1_ForceSensor",
                   "Number of control channels 2",
                   "Name of control channel 0: BremaTandro_1_ReactionLoop",
                   "Name of control channel 1: BremaTandro_1_ReactorZone"};
    shipped.err = {"", kNoErrors};
    runs.push_back(shipped);

    // The folder named on the command line: no pumps and no controller
    // channels, so the controller count is not even reported.
    SScenarioRun small;
    small.name = program + "_without_pumps_and_controllers";
    small.program = program;
    small.files = configFolder("config/inputs_only", kAnalogInDevice, kAnalogInChannel);
    small.arguments = {"--", "config/inputs_only"};
    small.out = {"Running 4 test cases...", "Number of pumps 0", "Number of analog input channels 1",
                 "Name of analog input channel 0: Sensor"};
    small.err = {"", kNoErrors};
    runs.push_back(small);

    addCommandLineRuns(runs, program, true);
}

} // namespace

std::vector<SScenarioRun> controllerScenarioRuns()
{
    std::vector<SScenarioRun> runs;
    addPressureControlRuns(runs);
    addBremaTandroRuns(runs);
    addDeviceRetrievalRuns(runs);
    return runs;
}

} // namespace OrxTest
