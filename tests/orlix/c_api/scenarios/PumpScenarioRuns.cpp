// The runs of the pump scenario programs: on the shipped folders, on folders
// that lack what a program looks for, and with bad command lines.
#include "tests/orlix/c_api/scenarios/ScenarioRun.h"

#include <string>

namespace OrxTest {

namespace {

const std::string kFillLevel = std::string("Fill level: ") + kNumber;

// A configuration folder of the given device entries, with the selector
// valve plug-in, at config/testconfig_bremasdk of the run's folder.
std::map<std::string, std::string> bremaFolder(const std::string& devices)
{
    return {{"config/testconfig_bremasdk/device_properties.xml",
             "<Properties><Orlix><Environment/><PluginList><Plugin>orlix_vici</Plugin></PluginList>"
             "<DeviceList>" + devices + "</DeviceList></Orlix><Core><PluginList/></Core></Properties>"}};
}

// A syringe pump that is not the one the programs look for.
const std::string kOtherPump =
    "<Device Name=\"OtherAxis\"><Type>Orx::CSimAxis</Type></Device>"
    "<Device Name=\"OtherPump\"><Type>Orx::CSyringePump</Type><DriveDevice>OtherAxis</DriveDevice>"
    "<SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>"
    "<SyringeMaxPistonStroke_mm>10</SyringeMaxPistonStroke_mm></Device>";

void addVantisRuns(std::vector<SScenarioRun>& runs)
{
    SScenarioRun shipped;
    shipped.name = "scenario_vantis";
    shipped.program = "scenario_vantis";
    shipped.out = {"Running 17 test cases...",
                   "Name of pump 0: Vantis_Low_Pressure_1_Pump",
                   "Name of pump 1: Vantis_S_1_Pump",
                   "Set syringe inner diameter: 1, piston stroke: 60",
                   "Get syringe inner diameter: 1, piston stroke: 60",
                   number("MaxMillilitres:") + number("  MaxLitres: "),
                   number("MaxMillilitresPerSecond:") + number("  MaxMillilitresPerMinute: "),
                   number("MaxMillilitresPerMinute: ") + number("MaxLitresPerMinute: "),
                   "Valve positions: 6"};
    for (int k = 0; k <= 100; ++k)
        shipped.out.push_back(number("Duration Move " + std::to_string(k) + ": ", "s"));
    shipped.out.push_back(number("Elapsed time: ", "s."));
    shipped.out.push_back(number("Min Position: "));
    shipped.ignoredOut = {kFillLevel};
    shipped.err = {"", kNoErrors};
    // A hundred and one simulated moves.
    shipped.seconds = 65;
    runs.push_back(shipped);

    // Without the pump every later pump call is refused with -22 and fails
    // its check; nothing crashes.
    SScenarioRun missing;
    missing.name = "scenario_vantis_without_its_pump";
    missing.program = "scenario_vantis";
    missing.files = bremaFolder(kOtherPump);
    missing.exitCode = 201;
    missing.wholeOut = false;
    missing.out = {
        failedCheck("scenario_vantis", "testDeviceNameLookup", "check hVantis1 != 0 has failed [0 == 0]"),
        failedCheck("scenario_vantis", "testDeviceNameLookup", "check Result == 0x0000 has failed [-19 != 0]"),
        "Name of pump 0: OtherPump",
        failedCheck("scenario_vantis", "testDeviceNameLookup", "check IndexOfPump > -1 has failed [-1 <= -1]"),
        failedCheck("scenario_vantis", "testPumpEnable", "check Result > -1 has failed [-22 <= -1]"),
        failedCheck("scenario_vantis", "testCalibration", "check CalibrationFinished has failed"),
        failedCheck("scenario_vantis", "testValve", "check HasValve >= 0 has failed [-22 < 0]"),
        failedCheck("scenario_vantis", "testValve", "check NumberOfValvePositions > 0 has failed [-22 <= 0]"),
        failedCheck("scenario_vantis", "testVantisAxisPositioning", "check hVantis1Axis > 0 has failed [-22 <= 0]"),
        failedCheck("scenario_vantis", "testVantisAxisPositioning", "check Result == 0x0000 has failed [-22 != 0]"),
    };
    missing.err = {"", failures(67, "scenario_vantis")};
    missing.seconds = 6;
    runs.push_back(missing);

    // Bad input: one line, before the runner says anything.
    SScenarioRun extra;
    extra.name = "scenario_vantis_with_an_argument";
    extra.program = "scenario_vantis";
    extra.arguments = {"--", "config/testconfig_bremasdk"};
    extra.exitCode = 2;
    extra.err = {literal("scenario_vantis: unexpected argument 'config/testconfig_bremasdk' (takes no argument)")};
    runs.push_back(extra);

    SScenarioRun option;
    option.name = "scenario_vantis_with_an_unknown_option";
    option.program = "scenario_vantis";
    option.arguments = {"--no_such_option=1"};
    option.exitCode = 200;
    // The runner's own first line, without its usage text.
    option.err = {"scenario_vantis: An unrecognized parameter in the argument no_such_option=1"};
    runs.push_back(option);

    SScenarioRun noFolder;
    noFolder.name = "scenario_vantis_without_its_folder";
    noFolder.program = "scenario_vantis";
    noFolder.files = {{"config/other/device_properties.xml", "<Properties/>"}};
    noFolder.exitCode = 2;
    noFolder.err = {"scenario_vantis: configuration folder 'config/testconfig_bremasdk' is not a directory"};
    runs.push_back(noFolder);
}

void addDuofluxRuns(std::vector<SScenarioRun>& runs)
{
    SScenarioRun shipped;
    shipped.name = "scenario_duoflux";
    shipped.program = "scenario_duoflux";
    shipped.out = {"Running 11 test cases...",
                   number("MaxRefilFlow: "),
                   number("MaxDuofluxRate: "),
                   number("Starting flow with flow rate: "),
                   number("Starting flow with flow rate: "),
                   number("MaxRefilFlow: "),
                   number("MaxDuofluxRate: ")};
    shipped.ignoredOut = {number("Current flow rate: ") + "  Remaining seconds: [0-9]+",
                          number("Dosed volume: ") + number(" Target volume: ")};
    shipped.err = {"", kNoErrors};
    // Two flows watched for 30 and 34 s, then a dosing watched to its end
    // (the initialisation it waits for, and 1.5 syringes: about 30 s).
    shipped.seconds = 110;
    runs.push_back(shipped);
}

// A fourth-generation pump name on a plain simulated axis: no absolute
// encoder, no force monitoring, no valve.
const std::string kPlainVantisS =
    "<Device Name=\"Vantis_S_1_Drive\"><Type>Orx::CSimAxis</Type></Device>"
    "<Device Name=\"Vantis_S_1_Pump\"><Type>Orx::CSyringePump</Type><DriveDevice>Vantis_S_1_Drive</DriveDevice>"
    "<SyringeMillilitersPerMillimeter>0.1</SyringeMillilitersPerMillimeter>"
    "<SyringeMaxPistonStroke_mm>10</SyringeMaxPistonStroke_mm></Device>";

void addVantis4Runs(std::vector<SScenarioRun>& runs)
{
    SScenarioRun shipped;
    shipped.name = "scenario_vantis4";
    shipped.program = "scenario_vantis4";
    shipped.out = {"Running 7 test cases...",
                   "Error: The pump has an absolute encoder. Calibration is therefore not needed and not possible.",
                   "Error: The pump has an absolute encoder. Restoring position counter is therefore not needed "
                   "and not possible.",
                   "Number of valve positions: 4"};
    shipped.err = {"", kNoErrors};
    shipped.seconds = 7;
    runs.push_back(shipped);

    // The folder named on the command line lacks the pump: the look-up fails
    // and every later call is refused with -22, each by its own check.
    SScenarioRun missing;
    missing.name = "scenario_vantis4_without_its_pump";
    missing.program = "scenario_vantis4";
    missing.arguments = {"--", "config/testconfig_bremasdk"};
    missing.files = bremaFolder(kOtherPump);
    missing.exitCode = 201;
    const std::string notPump = "Invalid argument - The given device handle is not a pump handle.";
    missing.out = {"Running 7 test cases...",
                   R"(.*/scenario_vantis4\.cpp\([0-9]+\): fatal error: in "testDeviceNameLookup": No such device)",
                   failedCheck("scenario_vantis4", "testPumpEnable", notPump),
                   failedCheck("scenario_vantis4", "testPumpEnable", "check Result > -1 has failed [-22 <= -1]"),
                   failedCheck("scenario_vantis4", "testPumpEnable", notPump),
                   failedCheck("scenario_vantis4", "testPumpEnable", notPump),
                   failedCheck("scenario_vantis4", "testPumpEnable", notPump),
                   failedCheck("scenario_vantis4", "testPumpEnable", "check Result > 0 has failed [-22 <= 0]"),
                   R"(.*/scenario_vantis4\.cpp\([0-9]+\): fatal error: in "testCalibration": )" + literal(notPump),
                   R"(.*/scenario_vantis4\.cpp\([0-9]+\): fatal error: in "testValve": )" + literal(notPump)};
    missing.err = {"", failures(9, "scenario_vantis4")};
    runs.push_back(missing);

    // A drive without absolute encoder ends the calibration case at its
    // first fatal check; a pump without valve ends the valve case.
    SScenarioRun relative;
    relative.name = "scenario_vantis4_on_a_relative_encoder";
    relative.program = "scenario_vantis4";
    relative.arguments = {"--", "config/testconfig_bremasdk"};
    relative.files = bremaFolder(kPlainVantisS);
    relative.exitCode = 201;
    relative.out = {"Running 7 test cases...",
                    R"(.*/scenario_vantis4\.cpp\([0-9]+\): fatal error: in "testCalibration": critical check 1 == Result has failed \[1 != 0\])",
                    R"(.*/scenario_vantis4\.cpp\([0-9]+\): fatal error: in "testValve": critical check 1 == Result has failed \[1 != 0\])"};
    relative.err = {"", failures(2, "scenario_vantis4")};
    runs.push_back(relative);

    // Bad input, one line each, before the runner says anything.
    struct SBad
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* line;
    };
    const SBad bad[] = {
        {"file", {"--", "config/testconfig_bremasdk/device_properties.xml"},
         "scenario_vantis4: configuration folder 'config/testconfig_bremasdk/device_properties.xml' is not a "
         "directory"},
        {"empty_folder", {"--", "config"}, "scenario_vantis4: configuration folder 'config' holds no device_properties.xml"},
        {"two_folders", {"--", "config/testconfig_bremasdk", "config"},
         "scenario_vantis4: unexpected argument 'config' (takes one configuration folder)"},
        {"unknown_option", {"--log_lvl=message"},
         "scenario_vantis4: An unrecognized parameter in the argument log_lvl=message"},
    };
    for (const SBad& b : bad) {
        SScenarioRun run;
        run.name = std::string("scenario_vantis4_bad_") + b.name;
        run.program = "scenario_vantis4";
        run.arguments = b.arguments;
        run.exitCode = std::string(b.name) == "unknown_option" ? 200 : 2;
        run.err = {literal(b.line)};
        runs.push_back(run);
    }
}

void addForceMonitoringRuns(std::vector<SScenarioRun>& runs)
{
    // In simulation the safety stop is a configured input that stays off, so
    // no overload comes: the overload loop ends at its time limit, and the
    // switching case finds the stop inactive and the pump enabled.
    SScenarioRun shipped;
    shipped.name = "scenario_vantis_forcemon";
    shipped.program = "scenario_vantis_forcemon";
    shipped.exitCode = 201;
    shipped.out = {"Running 8 test cases...",
                   "Force unit prefix: 3",
                   "Force unit: 33",
                   "Max. device force: 2.5",
                   "Producing force overload...",
                   R"(.*/scenario_vantis_forcemon\.cpp\([0-9]+\): fatal error: in "testForceMonitoring": No force overload within 10 s)",
                   failedCheck("scenario_vantis_forcemon", "testForceMonitoringSwitching",
                               "check Result == 1 has failed [0 != 1]"),
                   R"(.*/scenario_vantis_forcemon\.cpp\([0-9]+\): fatal error: in "testForceMonitoringSwitching": critical check 0 == Result has failed \[0 != 1\])"};
    shipped.ignoredOut = {number("Current force: ")};
    shipped.err = {"", failures(3, "scenario_vantis_forcemon")};
    shipped.seconds = 15;
    runs.push_back(shipped);

    // A pump without force monitoring: each force case ends at its first
    // fatal check.
    SScenarioRun plain;
    plain.name = "scenario_vantis_forcemon_without_force_monitoring";
    plain.program = "scenario_vantis_forcemon";
    plain.arguments = {"--", "config/testconfig_bremasdk"};
    plain.files = bremaFolder(kPlainVantisS);
    plain.exitCode = 201;
    plain.out = {"Running 8 test cases...",
                 R"(.*/scenario_vantis_forcemon\.cpp\([0-9]+\): fatal error: in "testForceMonitoringConfig": critical check 1 == Result has failed \[1 != 0\])",
                 R"(.*/scenario_vantis_forcemon\.cpp\([0-9]+\): fatal error: in "testForceMonitoring": )" +
                     literal("Invalid argument - The given pump does not support force monitoring."),
                 failedCheck("scenario_vantis_forcemon", "testForceMonitoringSwitching",
                             "check Result == 0 has failed [-22 != 0]"),
                 R"(.*/scenario_vantis_forcemon\.cpp\([0-9]+\): fatal error: in "testForceMonitoringSwitching": critical check 0x0000 == Result has failed \[0 != -22\])"};
    plain.err = {"", failures(4, "scenario_vantis_forcemon")};
    runs.push_back(plain);
}

} // namespace

std::vector<SScenarioRun> pumpScenarioRuns()
{
    std::vector<SScenarioRun> runs;
    addVantisRuns(runs);
    addDuofluxRuns(runs);
    addVantis4Runs(runs);
    addForceMonitoringRuns(runs);
    return runs;
}

} // namespace OrxTest
