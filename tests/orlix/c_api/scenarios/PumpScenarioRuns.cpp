// The runs of the pump scenario programs: on the shipped folders, on folders
// that lack what a program looks for, and with bad command lines.
#include "tests/orlix/c_api/scenarios/ScenarioRun.h"

#include <string>

namespace OrxTest {

namespace {

const std::string kNoErrors = R"(\*\*\* No errors detected)";
const std::string kFillLevel = std::string("Fill level: ") + kNumber;

std::string failures(int count, const std::string& program)
{
    return R"(\*\*\* )" + std::to_string(count) + R"( failures? (are|is) detected in the test module ")" + program + "\"";
}

std::string number(const std::string& before, const std::string& after = "")
{
    return literal(before) + kNumber + literal(after);
}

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
    runs.push_back(shipped);
}

} // namespace

std::vector<SScenarioRun> pumpScenarioRuns()
{
    std::vector<SScenarioRun> runs;
    addVantisRuns(runs);
    addDuofluxRuns(runs);
    return runs;
}

} // namespace OrxTest
