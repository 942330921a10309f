// The runs of the axis-system scenario programs: on the shipped folders
// (scenario_korda from its own working folder), on folders that lack the
// system a program looks for or hold one of another class, and with bad
// command lines.
#include "tests/orlix/c_api/scenarios/ScenarioRun.h"

#include <cstddef>
#include <string>

namespace OrxTest {

namespace {

// What the bus C API logs when it is handed the handle 0.
const std::string kInvalidHandleRecord = R"(.* ERROR \[[0-9]+\]: Invalid device handle in .*)";

// The configuration the programs open, of the given entries, in the run's
// fresh folder.
std::map<std::string, std::string> defaultFolder(const std::string& devices,
                                                 const std::string& channels = "")
{
    return configFolder(kDefaultFolder, devices, channels);
}

// A simulated linear axis of 0 to 50 mm (1 um a unit), 200 mm/s at most,
// marked so or not.
std::string linearAxis(const std::string& name, bool markedSimulated = true)
{
    return "<Device Name=\"" + name + "\"><Type>Orx::CSimAxis</Type>" +
           (markedSimulated ? "<Simulated>true</Simulated>" : "") +
           "<PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution><VelocityUnitsPerRPM>1000"
           "</VelocityUnitsPerRPM><RevolutionsPerMeter>1000</RevolutionsPerMeter>"
           "<MinPosition>0</MinPosition><MaxPosition>50000</MaxPosition>"
           "<MaxVelocity>12000000</MaxVelocity></Device>";
}

// The rotation and radius axes of "Gyrel_1" as shipped, and the system
// over them and its lift "Gyrel_1_Lift".
const std::string kGyrelRotation =
    "<Device Name=\"Gyrel_1_Rotation\"><Type>Orx::CSimAxis</Type><Simulated>true</Simulated>"
    "<PositionUnitsPerRevolution>36000</PositionUnitsPerRevolution><VelocityUnitsPerRPM>100"
    "</VelocityUnitsPerRPM><MinPosition>-18000</MinPosition><MaxPosition>18000</MaxPosition>"
    "<MaxVelocity>6000</MaxVelocity></Device>";
const std::string kGyrelRadius =
    "<Device Name=\"Gyrel_1_Radius\"><Type>Orx::CSimAxis</Type><Simulated>true</Simulated>"
    "<PositionUnitsPerRevolution>1000</PositionUnitsPerRevolution><VelocityUnitsPerRPM>1000"
    "</VelocityUnitsPerRPM><RevolutionsPerMeter>1000</RevolutionsPerMeter>"
    "<MinPosition>50000</MinPosition><MaxPosition>150000</MaxPosition>"
    "<MaxVelocity>12000000</MaxVelocity></Device>";
const std::string kGyrelSystem =
    "<Device Name=\"Gyrel_1\"><Type>Orx::CGyrel</Type><RotationAxis>Gyrel_1_Rotation</RotationAxis>"
    "<RadiusAxis>Gyrel_1_Radius</RadiusAxis><LiftAxis>Gyrel_1_Lift</LiftAxis>"
    "<JibLength>-18</JibLength></Device>";

// The upper-limit input of system on the simulated inputs "Limits"; it
// stays off.
std::string upperLimit(const std::string& system)
{
    return "<Channel Name=\"" + system +
           "_UpperLimit\"><Type>Orx::CDigitalInChannel</Type>"
           "<Device>Limits</Device><ChannelNo>0</ChannelNo></Channel>";
}

// The same axes under the 360-degree system's name, with a system of the
// plain rotary/lift kind over them.
std::string plainGyrelAs360()
{
    std::string devices = kGyrelRotation + kGyrelRadius + linearAxis("Gyrel_1_Lift") +
                          kGyrelSystem +
                          "<Device Name=\"Limits\"><Type>Orx::CSimDigitalInDevice</Type></Device>";
    for (std::size_t at = devices.find("Gyrel_1"); at != std::string::npos;
         at = devices.find("Gyrel_1", at))
        devices.replace(at, 7, "Gyrel360_1");
    return devices;
}

void addGyrelRuns(std::vector<SScenarioRun>& runs)
{
    const std::string program = "scenario_gyrel";
    SScenarioRun shipped;
    shipped.name = program;
    shipped.program = program;
    // Homed: no turn, the radius at its highest position, 150 mm.
    shipped.out = {"Running 11 test cases...", "PosX: 150  PosY: -18", "Azimuth: 0  Radius: 150",
                   number("X: ", "  Y: -18"),
                   "Skipping testSafePositioning because it is not supported by simulated devices"};
    shipped.err = {"", kNoErrors};
    // Twenty-four moves, each ending at a whole second, after the homing.
    shipped.seconds = 30;
    runs.push_back(shipped);

    // A lift not marked simulated: the interlock case runs. It refuses the
    // move with -1 while the lift is down, but the simulated upper-limit
    // input stays off with the lift up, so the move is refused then too.
    SScenarioRun interlock;
    interlock.name = program + "_with_a_lift_not_marked_simulated";
    interlock.program = program;
    interlock.files = defaultFolder(
        kGyrelRotation + kGyrelRadius + linearAxis("Gyrel_1_Lift", false) + kGyrelSystem +
            "<Device Name=\"Limits\"><Type>Orx::CSimDigitalInDevice</Type></Device>",
        upperLimit("Gyrel_1"));
    interlock.exitCode = 201;
    interlock.out = {
        shipped.out[0],
        shipped.out[1],
        shipped.out[2],
        shipped.out[3],
        failedCheck(program, "testSafePositioning", "check SensorState == 1 has failed [0 != 1]"),
        failedCheck(program, "testSafePositioning", "Operation not permitted")};
    interlock.err = {"", failures(2, program)};
    interlock.seconds = 40;
    runs.push_back(interlock);

    // Without its system every call on the handle 0 the look-up left is
    // refused with -22 and fails its check; the waits end at their first
    // poll, and nothing crashes.
    SScenarioRun missing;
    missing.name = program + "_without_its_system";
    missing.program = program;
    missing.files = defaultFolder(linearAxis("Gyrel_1_Lift"));
    missing.exitCode = 201;
    missing.wholeOut = false;
    missing.out = {
        failedCheck(program, "testDeviceNameLookup", "check hAxisSystem > 0 has failed [0 <= 0]"),
        failedCheck(program, "testDeviceNameLookup", "No such device"),
        failedCheck(program, "testDeviceNameLookup",
                    "check i < AxisSystemCount has failed [0 >= 0]"),
        failedCheck(program, "testAxisSystemEnable",
                    "check Result == 0x0000 has failed [-22 != 0]"),
        failedCheck(program, "testAxisSystemHoming",
                    "check HomingAttained == true has failed [false != true]"),
        failedCheck(program, "testCoordinateConversion",
                    "check 0x0000 == Result has failed [0 != -22]"),
        failedCheck(program, "testPositioning", "check 0x0000 == Result has failed [0 != -22]"),
        failedCheck(program, "testPositioningSlow",
                    "check TargetReached == true has failed [false != true]"),
        failedFatalCheck(program, "testSafePositioning", "Invalid argument"),
        failedCheck(program, "testAxesDisable", "check AxisCount > 0 has failed [-22 <= 0]"),
    };
    missing.err = {kInvalidHandleRecord, "", failures(91, program)};
    missing.seconds = 6;
    runs.push_back(missing);

    addCommandLineRuns(runs, program, false);
}

void addGyrel360Runs(std::vector<SScenarioRun>& runs)
{
    const std::string program = "scenario_gyrel360";
    // Both rotary/lift programs report under one name.
    const std::string suite = "scenario_gyrel";
    SScenarioRun shipped;
    shipped.name = program;
    shipped.program = program;
    shipped.out = {"Running 11 test cases..."};
    shipped.err = {"", kNoErrors};
    // About 150 moves, each ending at a whole second: the turns of 1 degree
    // at two radii make most of them.
    shipped.seconds = 175;
    runs.push_back(shipped);

    // Without its system the class-layer look-up throws and ends its case;
    // the rotation and stop cases end at their first check instead of using
    // a null object.
    SScenarioRun missing;
    missing.name = program + "_without_its_system";
    missing.program = program;
    missing.files = defaultFolder(linearAxis("Gyrel360_1_Lift"));
    missing.exitCode = 201;
    missing.wholeOut = false;
    missing.out = {
        failedCheck(program, "testDeviceNameLookup", "check hAxisSystem > 0 has failed [0 <= 0]"),
        failedCheck(program, "testDeviceNameLookup", "No such device"),
        R"(unknown location\(0\): fatal error: in "testDeviceNameLookup": Orx::CConfigurationException: )" +
            literal("Object Gyrel360_1 is not registered on this name server ") + "0x[0-9a-f]+",
        failedCheck(program, "testAxisSystemEnable",
                    "check Result == 0x0000 has failed [-22 != 0]"),
        failedCheck(program, "testPositioning", "check 0x0000 == Result has failed [0 != -22]"),
        failedFatalCheck(program, "testRotationMaxRadius",
                         "critical check Gyrel != nullptr has failed"),
        failedFatalCheck(program, "testRotationMinRadius",
                         "critical check Gyrel != nullptr has failed"),
        failedFatalCheck(program, "testStop", "critical check Gyrel != nullptr has failed"),
        failedCheck(program, "testAxesDisable", "check AxisCount > 0 has failed [-22 <= 0]"),
    };
    missing.err = {"", failures(56, suite)};
    missing.seconds = 5;
    runs.push_back(missing);

    // A system of the plain rotary/lift kind under its name: the C API
    // drives it, but the cast gives null, and the cases that need the
    // 360-degree object end at their first check.
    SScenarioRun plain;
    plain.name = program + "_on_a_plain_rotary_lift_system";
    plain.program = program;
    plain.files = defaultFolder(plainGyrelAs360(), upperLimit("Gyrel360_1"));
    plain.exitCode = 201;
    plain.out = {
        "Running 11 test cases...",
        failedCheck(program, "testDeviceNameLookup", "check Gyrel != nullptr has failed"),
        failedFatalCheck(program, "testRotationMaxRadius",
                         "critical check Gyrel != nullptr has failed"),
        failedFatalCheck(program, "testRotationMinRadius",
                         "critical check Gyrel != nullptr has failed"),
        failedFatalCheck(program, "testStop", "critical check Gyrel != nullptr has failed"),
    };
    plain.err = {"", failures(4, suite)};
    plain.seconds = 20;
    runs.push_back(plain);

    addCommandLineRuns(runs, program, false);
}

void addKordaRuns(std::vector<SScenarioRun>& runs)
{
    const std::string program = "scenario_korda";
    // A case without checks draws the runner's warning.
    const std::string noAssertions = "Test case testDeviceInfo did not check any assertions";
    SScenarioRun shipped;
    shipped.name = program;
    shipped.program = program;
    shipped.folder = "config/korda";
    shipped.out = {"Running 11 test cases...", "Device name: Korda1", noAssertions};
    shipped.err = {"", kNoErrors};
    shipped.seconds = 25;
    runs.push_back(shipped);

    // Without its system every call on the handle 0 is refused with -22;
    // the look-up of a name that does not exist still gives 0 and -19.
    SScenarioRun missing;
    missing.name = program + "_without_its_system";
    missing.program = program;
    missing.files = defaultFolder(linearAxis("Korda1_X"));
    missing.exitCode = 201;
    missing.out = {
        "Running 11 test cases...",
        failedCheck(program, "testDeviceNameLookup", "check hAxisSystem != 0 has failed [0 == 0]"),
        failedCheck(program, "testDeviceNameLookup", "No such device"),
        failedCheck(program, "testDeviceNameLookup", "Invalid argument"),
        failedCheck(program, "testDeviceNameLookup", "Value range of parameter exceeded"),
        failedCheck(program, "testDeviceNameLookup", "check hAxisX == hAxis1 has failed [") +
            "[0-9]+" + literal(" != 0]"),
        failedCheck(program, "testDeviceNameLookup", "Invalid argument"),
        failedCheck(program, "testDeviceNameLookup", "Invalid argument"),
        "Device name: ",
        noAssertions,
        failedCheck(program, "testAxisSystemEnable", "Invalid argument"),
    };
    for (int Index = 0; Index < 3; ++Index)
        missing.out.push_back(
            failedCheck(program, "testAxisSystemEnable", "check Result > 0 has failed [-22 <= 0]"));
    missing.out.push_back(failedCheck(program, "testAxisSystemHoming",
                                      "check HomingAttained == true has failed [false != true]"));
    missing.out.push_back(
        failedCheck(program, "testXyPositioning", "check AxisX > 0 has failed [0 <= 0]"));
    missing.out.push_back(failedCheck(program, "testXyPositioning", "Invalid argument"));
    missing.out.push_back(
        failedCheck(program, "testXyPositioning", "check AxisY > 0 has failed [0 <= 0]"));
    missing.out.push_back(failedCheck(program, "testXyPositioning", "Invalid argument"));
    missing.out.push_back(failedCheck(program, "testXyPositioning", "Invalid argument"));
    for (int Move = 0; Move < 4; ++Move) {
        missing.out.push_back(failedCheck(program, "testXyPositioning", "Invalid argument"));
        missing.out.push_back(failedCheck(program, "testXyPositioning",
                                          "check Result == true has failed [0 != true]"));
    }
    missing.out.push_back(
        failedCheck(program, "testZPositioning", "check AxisZ > 0 has failed [0 <= 0]"));
    for (const char* text :
         {"Invalid argument", "Invalid argument", "Invalid argument", "Invalid argument",
          "check TargetReached == true has failed [false != true]", "Invalid argument",
          "Invalid argument", "check Result == true has failed [0 != true]"})
        missing.out.push_back(failedCheck(program, "testZPositioning", text));
    missing.out.push_back(failedCheck(program, "testAllAxisTravelRange",
                                      "check AxisCount > 0 has failed [-22 <= 0]"));
    missing.out.push_back(failedCheck(program, "testAxesDisable", "Invalid argument"));
    missing.out.push_back(
        failedCheck(program, "testAxesDisable", "check AxisCount > 0 has failed [-22 <= 0]"));
    // The device-name look-ups on the handle 0.
    missing.err = {kInvalidHandleRecord, kInvalidHandleRecord, kInvalidHandleRecord, "",
                   failures(37, program)};
    missing.seconds = 5;
    runs.push_back(missing);

    addCommandLineRuns(runs, program, false);
}

} // namespace

std::vector<SScenarioRun> axisScenarioRuns()
{
    std::vector<SScenarioRun> runs;
    addGyrelRuns(runs);
    addGyrel360Runs(runs);
    addKordaRuns(runs);
    return runs;
}

} // namespace OrxTest
