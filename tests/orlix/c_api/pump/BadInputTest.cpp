// Bad input to the pump C API, one table: what each call answers, the
// last-error text it leaves, the record it writes on "CApiLogger", and that
// it writes no output and moves nothing. The configuration holds every kind
// of pump: syringe pumps, a peristaltic pump, a pump whose
// drive has an absolute encoder and a continuous-flow pump.
#include "tests/orlix/c_api/pump/PumpApiTestSupport.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/valve/IValve.h"
#include "tests/support/LogCapture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

// Put into the last-error string before each row, so that a call which leaves the string alone can
// be told from one that writes it.
const char* const kBefore = "text before the call";
// Also the answer of the syringe, drive and continuous-flow functions when the handle is no pump
// at all. The three texts below are for a real pump of the wrong kind: OXP_GetSyringeParam gives
// this text for handle 0 and kNotSyringe for the peristaltic pump.
const char* const kNotPump = "The given device handle is not a pump handle.";
const char* const kNotSyringe = "The given device handle is not a syringe pump handle.";
const char* const kNotWithDrive = "The given device handle is not a handle for a pump with drive.";
const char* const kNotDuoflux = "The given device handle is not continuous flow pump handle.";
const char* const kNotValve = "The given device handle is not a valve handle.";
const char* const kNotEntry = "The given handle is not a batch entry handle.";
const char* const kNullPointer = "Invalid null pointer parameter";

// A start time in 2033, so the entries do not fall due while the table runs.
const uint32_t kStart = 2000000000u;

// Filled once by the test and passed to each row's call. The table itself holds no handles, so it
// can be written down without knowing the configuration.
struct CHandles
{
    dev_hdl syringe;      // Syringe1
    dev_hdl roller;       // peristaltic
    dev_hdl absolute;     // drive with an absolute encoder
    dev_hdl duoflux;      // continuous-flow pump of the configuration
    dev_hdl axis;         // a drive's axis part
    dev_hdl valve;        // the valve of Syringe1
    dev_hdl device;       // Syringe1's device part: the same object, not its pump part
    dev_hdl stale;        // a pump of a configuration closed before
    long long entry;      // a batch entry of Syringe1 at kStart
    // An entry that was in Syringe1's list and was taken out again; its handle must be refused
    // like any other number.
    long long removedEntry;
};

// One line of the table: a call and all that may be seen of it afterwards, namely its result, the
// last-error text and the log.
struct CRow
{
    const char* name;
    // Returns long long so that calls answering with a code and calls answering with a handle fit
    // the same column.
    std::function<long long(const CHandles&)> call;
    long long result;
    // nullopt: the text stays as it was; "" after a colon: see lastErrorContains.
    std::optional<std::string> lastError;
    // Leaving this out does not skip the check: the row then demands that nothing at all is
    // logged.
    std::string recordContains = "";  // "" for no record
};

// Out-parameters that must come back as they went in.
struct CUntouched
{
    // The start values here and below are unlikely results, so a call that writes 0 or a real
    // value into any of them shows up in the destructor.
    double value = -7.5;
    double second = -7.5;
    int32_t number = -7;
    int32_t numbers[3] = {-7, -7, -7};
    uint32_t unsignedNumbers[3] = {7, 7, 7};
    dev_hdl handle = 77;
    long long entry = 77;
    // Filled to the last byte without a terminator, so even a lone terminating zero written by the
    // call is noticed. It has to be compared by length for the same reason.
    char text[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};

    // Runs when the row's lambda returns, after the call has been made and its result taken. The
    // EXPECT checks only record failures, so the result still reaches the table.
    ~CUntouched()
    {
        EXPECT_EQ(value, -7.5);
        EXPECT_EQ(second, -7.5);
        EXPECT_EQ(number, -7);
        for (int32_t n : numbers)
            EXPECT_EQ(n, -7);
        for (uint32_t n : unsignedNumbers)
            EXPECT_EQ(n, 7u);
        EXPECT_EQ(handle, 77);
        EXPECT_EQ(entry, 77);
        EXPECT_EQ(std::string(text, 8), "xxxxxxxx");
    }
};

// Nothing moved, and the level is where it was.
long long withPistonStill(dev_hdl pump, const std::function<long long()>& call)
{
    // The two start values differ on purpose: if both reads failed without writing, 0 and 1 would
    // still not compare equal.
    double before = 0, after = 1;
    EXPECT_EQ(OXP_GetFillLevel(pump, &before), 0);
    const long long result = call();
    // The level alone could miss a movement that has only just begun, so the pump must also report
    // that it is not pumping.
    EXPECT_EQ(OXP_IsPumping(pump), 0);
    EXPECT_EQ(OXP_GetFillLevel(pump, &after), 0);
    EXPECT_EQ(after, before);
    return result;
}

// The columns are name, call, result, last-error text and log text. Rows run in this order on one
// configuration, so a row must leave pumps, units and lists as it found them. Failed look-ups
// start their out-value at 7 and expect 0, since those functions clear it; rows with a CUntouched
// expect the opposite, that nothing is written. A peristaltic pump refuses to calibrate but
// reports its calibration as finished, with 1.
std::vector<CRow> rows()
{
    using H = const CHandles&;
    return {
        // Handle 0 in each group of functions.
        {"name of pump 0", [](H) { CUntouched u; return OXP_GetPumpName(0, u.text, 8); }, -22, kNotPump},
        {"dispense on pump 0", [](H) { return OXP_Dispense(0, 0.1, 0.1); }, -22, kNotPump},
        {"dosed volume of pump 0", [](H) { CUntouched u; return OXP_GetDosedVolume(0, &u.value); }, -22, kNotPump},
        {"is pump 0 pumping", [](H) { return OXP_IsPumping(0); }, -22, kNotPump},
        {"flow unit of pump 0", [](H) { CUntouched u; return OXP_GetFlowUnit(0, &u.numbers[0], &u.numbers[1], &u.numbers[2]); }, -22, kNotPump},
        {"valve of pump 0", [](H) { CUntouched u; return OXP_GetValveHandle(0, &u.handle); }, -22, kNotPump},
        {"syringe of pump 0", [](H) { CUntouched u; return OXP_GetSyringeParam(0, &u.value, &u.second); }, -22, kNotPump},
        {"calibration of pump 0", [](H) { return OXP_IsCalibrationFinished(0); }, -22, kNotPump},
        {"drive of pump 0", [](H) { return OXP_GetPumpDriveHandle(0); }, -22, kNotPump},
        {"counter of pump 0", [](H) { CUntouched u; return OXP_GetDrivePosCnt(0, &u.number); }, -22, kNotPump},
        {"initialise pump 0", [](H) { return OXP_InitializeDuoflux(0); }, -22, kNotPump},
        {"batch entry for pump 0", [](H) { return OXP_AddBatchEntry(0, 0.1, 0.1, kStart, 0, 0); }, -22, kNotPump},
        {"batch list of pump 0", [](H) { return OXP_GetBatchListSize(0); }, -22, kNotPump},
        {"next dosage of pump 0", [](H) { return OXP_GetNextDosageTime(0); }, -22, kNotPump},
        // Handles that are no pump's.
        {"pump of a closed configuration", [](H h) { return OXP_Dispense(h.stale, 0.1, 0.1); }, -22, kNotPump},
        {"batch of a closed configuration", [](H h) { return OXP_StartBatchProcessing(h.stale); }, -22, kNotPump},
        {"axis as pump", [](H h) { return OXP_IsPumping(h.axis); }, -22, kNotPump},
        {"axis as pump with drive", [](H h) { return OXP_GetPumpDriveHandle(h.axis); }, -22, kNotPump},
        {"valve as pump", [](H h) { return OXP_Enable(h.valve); }, -22, kNotPump},
        {"device part as pump", [](H h) { return OXP_IsPumping(h.device); }, -22, kNotPump},
        {"arbitrary number as pump", [](H h) { return OXP_IsPumping(h.syringe + 8); }, -22, kNotPump},
        // The wrong kind of pump.
        {"peristaltic syringe", [](H h) { CUntouched u; return OXP_GetSyringeParam(h.roller, &u.value, &u.second); }, -22, kNotSyringe},
        {"peristaltic fill level", [](H h) { return OXP_SetFillLevel(h.roller, 0.1, 0.1); }, -22, kNotSyringe},
        {"peristaltic calibration", [](H h) { return OXP_SyringePumpCalibrate(h.roller); }, -22, kNotSyringe},
        {"peristaltic calibration state", [](H h) { return OXP_IsCalibrationFinished(h.roller); }, 1, std::nullopt},
        {"continuous-flow drive", [](H h) { return OXP_GetPumpDriveHandle(h.duoflux); }, -22, kNotWithDrive},
        {"continuous-flow counter", [](H h) { CUntouched u; return OXP_GetDrivePosCnt(h.duoflux, &u.number); }, -22, kNotWithDrive},
        {"continuous-flow counter restore", [](H h) { return OXP_RestoreDrivePosCnt(h.duoflux, 0); }, -22, kNotWithDrive},
        {"syringe as continuous-flow pump", [](H h) { return OXP_IsDuofluxInitializing(h.syringe); }, -22, kNotDuoflux},
        // Drives with an absolute encoder.
        {"calibrate on absolute encoder", [](H h) { return withPistonStill(h.absolute, [&] { return OXP_SyringePumpCalibrate(h.absolute); }); }, -202,
         "The pump has an absolute encoder. Calibration is therefore not needed and not possible."},
        {"restore on absolute encoder", [](H h) { return OXP_RestoreDrivePosCnt(h.absolute, 0); }, -202,
         "The pump has an absolute encoder. Restoring position counter is therefore not needed and not possible."},
        // Look-up.
        {"index 255", [](H) { dev_hdl pump = 7; const long r = OXP_GetPumpHandle(255, &pump); EXPECT_EQ(pump, 0); return r; }, -513, std::nullopt,
         "Invalid pump index 255 (max. index: 5)"},
        {"name in other case", [](H) { dev_hdl pump = 7; const long r = OXP_LookupPumpByName("syringe1", &pump); EXPECT_EQ(pump, 0); return r; }, -19, std::nullopt},
        {"name with a blank", [](H) { dev_hdl pump = 7; const long r = OXP_LookupPumpByName("Syringe1 ", &pump); EXPECT_EQ(pump, 0); return r; }, -19, std::nullopt},
        {"name prefix", [](H) { dev_hdl pump = 7; const long r = OXP_LookupPumpByName("Syr", &pump); EXPECT_EQ(pump, 0); return r; }, -19, std::nullopt},
        // Values beyond the pump's range.
        {"fill level above the syringe", [](H h) { return withPistonStill(h.syringe, [&] { return OXP_SetFillLevel(h.syringe, 2.0, 0.1); }); }, -513,
         "Provided syringe fill level out of range. Value 2 - range [0...1]", "Provided syringe fill level out of range."},
        {"flow above maximum", [](H h) { return withPistonStill(h.syringe, [&] { return OXP_Dispense(h.syringe, 0.1, 1e9); }); }, -513, ":Syringe1", "Syringe1"},
        {"flow unit with time base 0", [](H h) {
             // The only argument that differs from the unit set before the table is the time base,
             // 0 instead of 1.
             const long r = OXP_SetFlowUnit(h.syringe, -3, 68, 0);
             int32_t prefix = 0, unit = 0, timeBase = 0;
             EXPECT_EQ(OXP_GetFlowUnit(h.syringe, &prefix, &unit, &timeBase), 0);
             // The refused unit must not replace the old one: time base 1 was set before the table
             // and must still be there.
             EXPECT_EQ(timeBase, 1);
             return r; }, -515, "Time base 0 of a pump rate unit must be positive", "unexpected exception: Time base 0"},
        // Continuous-flow valves.
        {"valve slot 2", [](H h) { return OXP_ConfigureDuofluxValve(h.duoflux, 2, 0, h.valve, 0, 1, -1); }, -22, std::nullopt},
        {"valve index 2", [](H h) { return OXP_ConfigureDuofluxValve(h.duoflux, 0, 2, h.valve, 0, 1, -1); }, -22, std::nullopt},
        {"position equal to the count", [](H h) { return OXP_ConfigureDuofluxValve(h.duoflux, 0, 0, h.valve, 0, 2, -1); }, -22, std::nullopt},
        {"null valve", [](H h) { return OXP_ConfigureDuofluxValve(h.duoflux, 0, 0, 0, 0, 1, -1); }, -22, kNotValve},
        {"pump as valve", [](H h) { return OXP_ConfigureDuofluxValve(h.duoflux, 0, 0, h.syringe, 0, 1, -1); }, -22, kNotValve},
        {"syringe slot 2", [](H h) { CUntouched u; return OXP_GetDuofluxSyringePump(h.duoflux, 2, &u.handle); }, -22, std::nullopt},
        {"continuous-flow pump of syringes that are none", [](H h) { CUntouched u; return OXP_CreateDuofluxPump(h.syringe, h.roller, &u.handle); }, -22, std::nullopt},
        // Batch lists.
        {"unknown start time", [](H h) { long long entry = 7; const long r = OXP_GetBatchEntry(h.syringe, kStart + 1, &entry); EXPECT_EQ(entry, 0); return r; }, -2, std::nullopt,
         "No dosage task with start time "},
        {"remove unknown start time", [](H h) { return OXP_RemoveBatchEntry(h.syringe, kStart + 1); }, -2, std::nullopt, "No dosage task with start time "},
        {"entry beyond the list", [](H h) { long long entry = 7; const long r = OXP_GetBatchEntryAtIndex(h.syringe, 1, &entry); EXPECT_EQ(entry, 0); return r; }, -513,
         "Invalid batch entry index 1 (list size: 1)"},
        {"entry handle 0", [](H) { CUntouched u; return OXP_GetBatchEntryParam(0, &u.value, &u.second, &u.unsignedNumbers[0], &u.unsignedNumbers[1], &u.unsignedNumbers[2]); }, -22, kNotEntry},
        {"removed entry", [](H h) { CUntouched u; return OXP_GetBatchEntryParam(h.removedEntry, &u.value, &u.second, &u.unsignedNumbers[0], &u.unsignedNumbers[1], &u.unsignedNumbers[2]); }, -22, kNotEntry},
        // Null out-pointers, names and buffers.
        {"null pump handle out", [](H) { return OXP_GetPumpHandle(0, nullptr); }, -22, kNullPointer},
        {"null name", [](H) { CUntouched u; return OXP_LookupPumpByName(nullptr, &u.handle); }, -22, kNullPointer},
        {"null volume out", [](H h) { return OXP_GetDosedVolume(h.syringe, nullptr); }, -22, kNullPointer},
        {"null name buffer", [](H h) { return OXP_GetPumpName(h.syringe, nullptr, 8); }, -22, "Invalid buffer parameter"},
        {"negative name buffer size", [](H h) { CUntouched u; return OXP_GetPumpName(h.syringe, u.text, -1); }, -22, "Invalid buffer size parameter"},
        {"null counter out", [](H h) { return OXP_GetDrivePosCnt(h.syringe, nullptr); }, -22, kNullPointer},
        {"null continuous-flow pump out", [](H h) {
             // The count is taken before and after, because a pump created before the null pointer
             // was noticed would stay in the library with no handle given to the caller.
             const long pumps = OXP_GetNoOfPumps();
             const long r = OXP_CreateDuofluxPump(h.syringe, h.syringe, nullptr);
             EXPECT_EQ(OXP_GetNoOfPumps(), pumps);
             return r; }, -22, kNullPointer},
        {"null entry parameter out", [](H h) { CUntouched u; return OXP_GetBatchEntryParam(h.entry, &u.value, nullptr, &u.unsignedNumbers[0], &u.unsignedNumbers[1], &u.unsignedNumbers[2]); }, -22, kNullPointer},
    };
}

// Writes the configuration into dir, which the caller has to keep for as long as it is used.
std::string configuration(const CTempDir& dir)
{
    // Devices refer to each other by name, so a renamed drive, valve or syringe must be changed in
    // each place. The pumps number five: Syringe1, Syringe2, AbsolutePump, Roller and
    // ContinuousPump, which counts as a pump of its own beside the two syringes it uses.
    // SyringeValve1 has the positions 0 and 1, which makes position 2 in the table the first one
    // out of range.
    return writeConfiguration(
        dir, "AllPumps",
        simAxisXml("SyringeDrive1") + simAxisXml("SyringeDrive2")
            + simAxisXml("AbsoluteDrive", "<AxisFlags AbsoluteEncoder=\"true\"/>")
            + "<Device Name=\"RollerDrive\"><Type>Orx::CSimAxis</Type></Device>"
              "<Device Name=\"ValveOutputs\"><Type>Orx::CSimDigitalOutDevice</Type></Device>"
              "<Device Name=\"SyringeValve1\"><Type>Orx::CDigitalIoValve</Type>"
              "<DigitalOutDevice>ValveOutputs</DigitalOutDevice>"
              "<PositionBitfields Reservoir=\"0x01\" Outlet=\"0x02\"/>"
              "<NamedPositions In=\"0\" Out=\"1\"/></Device>"
            + syringePumpXml("Syringe1", "SyringeDrive1") + syringePumpXml("Syringe2", "SyringeDrive2")
            + syringePumpXml("AbsolutePump", "AbsoluteDrive")
            + "<Device Name=\"Roller\"><Type>Orx::CPeristalticPump</Type>"
              "<DriveDevice>RollerDrive</DriveDevice></Device>"
              "<Device Name=\"ContinuousPump\"><Type>Orx::CDuofluxPump</Type>"
              "<Pump1 Device=\"Syringe1\"/><Pump2 Device=\"Syringe2\"/></Device>");
}

using BadInputTest = CPumpApiTest;

// Collects the handles from two configurations, one after the other, prepares the batch list of
// Syringe1 and then runs the table against the second configuration.
TEST_F(BadInputTest, EveryRowAnswersAsTheTableSays)
{
    CHandles h{};
    // A pump handle of a configuration that was closed.
    ASSERT_NO_FATAL_FAILURE(open(configFolder("sim_lab"), false));
    // Taken while its configuration is open and used after it is closed, in the rows on a closed
    // configuration.
    h.stale = pumpNamed("LabPump");
    ASSERT_EQ(OXB_Close(), 0);

    // Declared in the test body, so the folder lasts until the whole table has run.
    CTempDir dir;
    ASSERT_NO_FATAL_FAILURE(open(configuration(dir)));
    // The look-ups below and the final count rely on these five pumps.
    ASSERT_EQ(OXP_GetNoOfPumps(), 5);
    h.syringe = pumpNamed("Syringe1");
    h.roller = pumpNamed("Roller");
    h.absolute = pumpNamed("AbsolutePump");
    h.duoflux = pumpNamed("ContinuousPump");
    h.axis = handleOf(Orx::IAxisInterface::NameServer.lookup("SyringeDrive1"));
    h.valve = handleOf(Orx::IValve::NameServer.lookup("SyringeValve1"));
    // The same syringe pump reached through its device part, which gives a second handle to one
    // object.
    h.device = deviceHandleOf(Orx::IPumpInterface::NameServer.lookup("Syringe1")->device());
    // If both parts had the same handle value, the row that passes the device part as a pump would
    // be using a valid pump handle and prove nothing.
    ASSERT_NE(h.device, h.syringe);
    // Fixes the units that the table's numbers are in, such as the range 0 to 1 in the fill-level
    // text.
    ASSERT_EQ(OXP_SetVolumeUnit(h.syringe, -3, 68), 0);
    // The time base of 1 set here is what the row with time base 0 expects to find unchanged.
    ASSERT_EQ(OXP_SetFlowUnit(h.syringe, -3, 68, 1), 0);
    // The entry that stays is added first, so that it cannot take the
    // address of the removed one.
    ASSERT_EQ(OXP_AddBatchEntry(h.syringe, 0.1, 0.1, kStart - 1, 0, 0), 0);
    // The handle has to be read while the entry is still in the list; after the removal below it
    // can no longer be found by its start time.
    ASSERT_EQ(OXP_GetBatchEntry(h.syringe, kStart - 1, &h.removedEntry), 0);
    // Added while the other entry still exists, so the two cannot share an address and the removed
    // handle cannot turn valid again.
    ASSERT_EQ(OXP_AddBatchEntry(h.syringe, 0.1, 0.1, kStart, 0, 0), 0);
    ASSERT_EQ(OXP_GetBatchEntry(h.syringe, kStart, &h.entry), 0);
    // From here the list holds the kStart entry alone. That is why index 1 lies just beyond the
    // list and kStart + 1 is an unknown start time.
    ASSERT_EQ(OXP_RemoveBatchEntry(h.syringe, kStart - 1), 0);

    for (const CRow& row : rows()) {
        // Names the row in each failure, also in those reported by withPistonStill and the
        // CUntouched destructor, which run inside the call.
        SCOPED_TRACE(row.name);
        // Set anew for each row, since the row before may have left its own text.
        OXB_SetLastErrorString(kBefore);
        // Lives for one row only, so records of earlier rows are not counted.
        CLogCapture api("CApiLogger");
        // The extra reads that some rows make around the call fall under the same checks: they
        // must log nothing and must not overwrite the text of a refusal.
        EXPECT_EQ(row.call(h), row.result);

        const std::string text = lastError();
        // No text given means that the call must not touch the string, even when it fails.
        if (!row.lastError) {
            EXPECT_EQ(text, kBefore);
        } else if (row.lastError->rfind(":", 0) == 0) {
            EXPECT_NE(text.find(row.lastError->substr(1)), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, *row.lastError);
        }
        if (row.recordContains.empty()) {
            // The message after the check is evaluated only when the check fails, and then there
            // is a first record to show.
            EXPECT_TRUE(api.records().empty()) << api.messages().front();
        } else {
            // Must be an ASSERT, as the next check reads the first message. A wrong count
            // therefore ends the test, and the remaining rows do not run.
            ASSERT_EQ(api.records().size(), 1u);
            EXPECT_NE(api.messages()[0].find(row.recordContains), std::string::npos)
                << api.messages()[0];
        }
    }
    // Nothing was dosed and the list holds its one entry.
    EXPECT_EQ(OXP_GetBatchListSize(h.syringe), 1);
    // The refused calls to create a continuous-flow pump left none behind.
    EXPECT_EQ(OXP_GetNoOfPumps(), 5);
}

} // namespace
} // namespace OrxTest
