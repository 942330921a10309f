// Bad input to the bus C API, one table: what each call answers, which
// last-error text it leaves, which record it writes, and that it writes no
// output and changes nothing else (the configuration stays open, a queued
// event stays queued).
#include "tests/orlix/c_api/BusApiTestDevice.h"
#include "tests/orlix/c_api/BusApiTestSupport.h"

#include "orlix/core/Environment.h"
#include "tests/support/FakeCoreObjects.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <log4cplus/logger.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace OrxTest {
namespace {

// Put in as the last-error text before each row's call, so that finding it afterwards proves the
// call left the text alone.
const char* const kMarker = "text before the call";

// Tells which diagnostics record a row expects. NO_RECORD rules out only the invalid-handle
// message; other records on that logger do not fail a row.
enum eRecord
{
    NO_RECORD,
    INVALID_HANDLE_RECORD  // ERROR "Invalid device handle" on the diagnostics logger
};

// Values that exist only while a fixture is set up. The table is built without a fixture, so its
// rows cannot capture handles or paths and get them through this struct when they are called.
struct CHandles
{
    dev_hdl drive;
    dev_hdl pump;
    dev_hdl sensors;
    dev_hdl channel;
    // Was valid while its device lived; the device is gone before the row runs.
    dev_hdl destroyedDevice;
    // Belongs to a living device that was never added to the open configuration.
    dev_hdl deviceOutsideConfiguration;
    // Made from the address of a plain int, so no device has ever been there.
    dev_hdl unknownAddress;
    std::string missingPath;
    std::string regularFile;
    std::string folderWithoutProperties;
};

// One call with its expected outcome. The call may hold expectations of its own on output buffers,
// since only the row knows what it passed; the result, the last-error text and the log are checked
// by the test body.
struct CBadInputCase
{
    const char* name;
    // Returns the API's answer unchanged, so that the test body can compare it with the expected
    // result.
    std::function<long(const CHandles&)> call;
    long result;
    // Rows whose name starts with "Open" are an exception: with nullopt their text is not compared
    // at all.
    std::optional<std::string> lastError;  // nullopt: the text stays as it was
    eRecord record;
};

// Named in test output by its row name.
void PrintTo(const CBadInputCase& row, std::ostream* os)
{
    *os << row.name;
}

// A name buffer that must come back as it went in.
long nameInto(dev_hdl handle)
{
    // Filled to the last byte without a terminator, so a single written character or zero would
    // show in the comparison.
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    const long result = OXB_GetDevName(handle, buffer, sizeof buffer);
    // A successful call is meant to fill the buffer, so the check applies to refusals only.
    if (result != 0) {
        EXPECT_EQ(std::string(buffer, 8), "xxxxxxxx");
    }
    return result;
}

long readParam(dev_hdl handle)
{
    unsigned char data[4] = {1, 2, 3, 4};
    const long result = OXB_ReadDevParam(handle, 0x60410001u, data, sizeof data, 1);
    // The bytes start as 1+2+3+4 = 10. The sum is checked whatever the result, so this helper
    // suits only reads that are expected to fail.
    EXPECT_EQ(data[0] + data[1] + data[2] + data[3], 10);
    return result;
}

long open(const std::string& folder)
{
    return OXB_Open(folder.c_str(), nullptr);
}

// An event is queued first; the call must leave it in the queue.
long keepsQueuedEvent(const std::function<long()>& call)
{
    // The 5 is the event's data value, by which the event is recognised when it is read back
    // below.
    std::shared_ptr<Orx::CEvent> event = std::make_shared<CFakeEvent>(nullptr, 2, 5, "queued");
    Orx::CEnvironment::getInstance()->signalEvent(event);
    const long result = call();
    int32_t id = 0, data = 0, r1 = 0, r2 = 0;
    // This second read passes valid pointers and must succeed. It fails if the refused call
    // removed the event before checking its arguments. It also empties the queue again.
    EXPECT_EQ(OXB_ReadEvent(&id, &data, &r1, &r2), 0) << "the queued event was taken";
    EXPECT_EQ(data, 5);
    return result;
}

const std::string kInvalidHandle = "Invalid device handle parameter";
const std::string kInvalidBuffer = "Invalid buffer parameter";
const std::string kInvalidSize = "Invalid buffer size parameter";
const std::string kNullPointer = "Invalid null pointer parameter";

// The rows use few results: -22 for a bad handle, pointer or size, -95 for something the device
// does not support, -11 for an empty queue, -20 for a path that is no directory, -2 for a folder
// without the properties file, and 0 for success. A new row needs a unique name, and the prefix
// "Open" only if it may change the last-error text.
std::vector<CBadInputCase> badInputCases()
{
    return {
        // Handles
        {"HandleZero", [](const CHandles&) { return nameInto(0); }, -22, kInvalidHandle,
         INVALID_HANDLE_RECORD},
        {"ChannelHandle", [](const CHandles& h) { return nameInto(h.channel); }, -22,
         kInvalidHandle, INVALID_HANDLE_RECORD},
        {"DestroyedDevice", [](const CHandles& h) { return OXB_IsSimulated(h.destroyedDevice); },
         -22, kInvalidHandle, INVALID_HANDLE_RECORD},
        {"DeviceOutsideConfiguration",
         [](const CHandles& h) { return OXB_IsSimulated(h.deviceOutsideConfiguration); }, -22,
         kInvalidHandle, INVALID_HANDLE_RECORD},
        {"UnknownAddress", [](const CHandles& h) { return readParam(h.unknownAddress); }, -22,
         kInvalidHandle, INVALID_HANDLE_RECORD},
        {"PumpHandleIsAccepted", [](const CHandles& h) { return OXB_IsSimulated(h.pump); }, 0,
         std::nullopt, NO_RECORD},
        // Devices without a dictionary or property
        {"ReadFromAxisWithoutDictionary", [](const CHandles& h) { return readParam(h.drive); },
         -95, std::string("The device Drive does not support object dictionary access."),
         NO_RECORD},
        {"WriteToAxisWithoutDictionary",
         [](const CHandles& h) {
             // Buffer and size are valid here, so the refusal can come only from the device having
             // no dictionary.
             const unsigned char data[2] = {1, 2};
             return OXB_WriteDevParam(h.drive, 0x20000000u, data, 2, 0);
         },
         -95, std::string("The device Drive does not support object dictionary access."),
         NO_RECORD},
        {"CommStateOfAxisWithoutDictionary",
         [](const CHandles& h) { return OXB_SetCommState(h.drive, 1); }, -95, std::nullopt,
         NO_RECORD},
        {"NodeIdOfHandleZero", [](const CHandles&) { return OXB_GetNodeId(0); }, -22,
         kInvalidHandle, INVALID_HANDLE_RECORD},
        {"NodeIdOfDestroyedDevice", [](const CHandles& h) { return OXB_GetNodeId(h.destroyedDevice); },
         -22, kInvalidHandle, INVALID_HANDLE_RECORD},
        {"NodeIdOfAxisWithoutDictionary", [](const CHandles& h) { return OXB_GetNodeId(h.drive); },
         -95, std::nullopt, NO_RECORD},
        // A dictionary in memory is no CANopen node.
        {"NodeIdOfSimulatedDictionary",
         [](const CHandles& h) { return OXB_GetNodeId(h.sensors); }, -95, std::nullopt, NO_RECORD},
        {"NodeIdOfPump", [](const CHandles& h) { return OXB_GetNodeId(h.pump); }, -95, std::nullopt,
         NO_RECORD},
        {"UnknownProperty",
         [](const CHandles& h) {
             // Any value but the 3.0 afterwards would mean that the output was written although
             // the property is unknown.
             double value = 3.0;
             const long result = OXB_GetDeviceProperty(h.sensors, 12345, &value);
             EXPECT_EQ(value, 3.0);
             return result;
         },
         -95, std::string("Device property 12345 not supported by the device Sensors."), NO_RECORD},
        // Events
        {"EmptyQueue",
         [](const CHandles&) {
             // Four sevens make 28. An empty queue must leave the outputs as they were, not set
             // them to zero.
             int32_t id = 7, data = 7, r1 = 7, r2 = 7;
             const long result = OXB_ReadEvent(&id, &data, &r1, &r2);
             EXPECT_EQ(id + data + r1 + r2, 28);
             return result;
         },
         -11, std::nullopt, NO_RECORD},
        {"EmptyQueueEx",
         [](const CHandles&) {
             // The device output is preset as well, so the sum covers id, data, reserved and
             // device: 4 * 7 = 28.
             int32_t id = 7, data = 7, reserved = 7;
             dev_hdl device = 7;
             char text[4] = {'x', 'x', 'x', 'x'};
             const long result = OXB_ReadEventEx(&id, &device, &data, &reserved, text, 4);
             EXPECT_EQ(id + data + reserved + device, 28);
             EXPECT_EQ(std::string(text, 4), "xxxx");
             return result;
         },
         -11, std::nullopt, NO_RECORD},
        {"EventIntoNullPointers",
         [](const CHandles&) {
             // The first two pointers are valid and the last two null, so a call that checked each
             // pointer just before writing would already have taken the event.
             return keepsQueuedEvent([] {
                 int32_t id = 0, data = 0;
                 return OXB_ReadEvent(&id, &data, nullptr, nullptr);
             });
         },
         -22, kNullPointer, NO_RECORD},
        {"EventExWithoutDeviceOut",
         [](const CHandles&) {
             // The text pointer is null too, but with size 0, and the expected message is the one
             // for null pointers, not the one for buffers.
             return keepsQueuedEvent([] {
                 int32_t id = 0, data = 0, reserved = 0;
                 return OXB_ReadEventEx(&id, nullptr, &data, &reserved, nullptr, 0);
             });
         },
         -22, kNullPointer, NO_RECORD},
        {"EventExTextNegativeSize",
         [](const CHandles&) {
             // The size has to be checked before the event is taken; otherwise the caller would
             // lose the event along with the failed call.
             return keepsQueuedEvent([] {
                 int32_t id = 0, data = 0, reserved = 0;
                 dev_hdl device = 0;
                 char text[4] = {};
                 return OXB_ReadEventEx(&id, &device, &data, &reserved, text, -1);
             });
         },
         -22, kInvalidSize, NO_RECORD},
        // Opening: the open configuration stays open (checked after every row)
        {"OpenMissingPath", [](const CHandles& h) { return open(h.missingPath); }, -20,
         std::nullopt /* checked below */, NO_RECORD},
        {"OpenRegularFile", [](const CHandles& h) { return open(h.regularFile); }, -20,
         std::nullopt, NO_RECORD},
        {"OpenFolderWithoutProperties",
         [](const CHandles& h) { return open(h.folderWithoutProperties); }, -2, std::nullopt,
         NO_RECORD},
        {"OpenNull", [](const CHandles&) { return OXB_Open(nullptr, nullptr); }, -22,
         std::string("Invalid device config path parameter"), NO_RECORD},
        // Buffers and out-pointers
        {"NameIntoNullBuffer", [](const CHandles& h) { return OXB_GetDevName(h.pump, nullptr, 5); },
         -22, kInvalidBuffer, NO_RECORD},
        {"NameNegativeSize",
         [](const CHandles& h) {
             // Treated as an unsigned count, -1 would become a huge length, so it has to be
             // refused before anything is copied.
             char buffer[4] = {'x', 'x', 'x', 'x'};
             const long result = OXB_GetDevName(h.pump, buffer, -1);
             EXPECT_EQ(std::string(buffer, 4), "xxxx");
             return result;
         },
         -22, kInvalidSize, NO_RECORD},
        {"NameZeroSizeWritesNothing",
         [](const CHandles& h) {
             // A size of 0 succeeds with a null buffer as well as with a real one. The same null
             // buffer with size 5 is refused in the row NameIntoNullBuffer.
             char buffer[4] = {'x', 'x', 'x', 'x'};
             EXPECT_EQ(OXB_GetDevName(h.pump, nullptr, 0), 0);
             const long result = OXB_GetDevName(h.pump, buffer, 0);
             EXPECT_EQ(std::string(buffer, 4), "xxxx");
             return result;
         },
         0, std::nullopt, NO_RECORD},
        {"NameExactSizeHasNoTerminator",
         [](const CHandles& h) {
             // "Syringe" has 7 characters and fills the 7 bytes offered; the eighth keeps its x,
             // so no terminator is added. A caller who wants a C string must reserve and zero one
             // byte more than the size passed.
             char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
             const long result = OXB_GetDevName(h.pump, buffer, 7);
             EXPECT_EQ(std::string(buffer, 8), "Syringex");
             return result;
         },
         0, std::nullopt, NO_RECORD},
        {"ErrorTextIntoNullBuffer", [](const CHandles&) { return OXB_GetErrMsg(-22, nullptr, 5); },
         -22, kInvalidBuffer, NO_RECORD},
        // The text asked for stays, so that a corrected call still reads it.
        {"LastErrorIntoNullBuffer",
         [](const CHandles&) { return OXB_GetExtendedLastErrorString(nullptr, 5); }, -22,
         std::nullopt, NO_RECORD},
        {"LastErrorNegativeSize",
         [](const CHandles&) {
             // Besides the buffer, the marker text must survive too, although this call is the one
             // that reads the last error.
             char buffer[4] = {'x', 'x', 'x', 'x'};
             const long result = OXB_GetExtendedLastErrorString(buffer, -3);
             EXPECT_EQ(std::string(buffer, 4), "xxxx");
             return result;
         },
         -22, std::nullopt, NO_RECORD},
        {"PropertyIntoNullPointer",
         [](const CHandles& h) { return OXB_GetDeviceProperty(h.sensors, 1, nullptr); }, -22,
         kNullPointer, NO_RECORD},
        {"DeviceErrorIntoNullPointer",
         [](const CHandles& h) { return OXB_ReadLastDevErr(h.drive, nullptr); }, -22,
         kNullPointer, NO_RECORD},
        {"DeviceErrorTextIntoNullBuffer",
         [](const CHandles& h) { return OXB_GetDevErrMsg(h.drive, 1, nullptr, 3); }, -22,
         kInvalidBuffer, NO_RECORD},
        {"ParamIntoNullBuffer",
         [](const CHandles& h) { return OXB_ReadDevParam(h.sensors, 0x20000000u, nullptr, 4, 0); },
         -22, kInvalidBuffer, NO_RECORD},
        {"ParamFromNullBuffer",
         [](const CHandles& h) { return OXB_WriteDevParam(h.sensors, 0x20000000u, nullptr, 4, 0); },
         -22, kInvalidBuffer, NO_RECORD},
        {"LogNullMessage", [](const CHandles&) { return OXB_Log(nullptr); }, -22, kNullPointer,
         NO_RECORD},
        {"CurrentTimeIntoNullPointer", [](const CHandles&) { return OXB_GetCurrentTime(nullptr); },
         -22, kNullPointer, NO_RECORD},
        {"MakeTimeIntoNullPointer",
         [](const CHandles&) { return OXB_MakeTime(2022, 8, 31, 8, 37, 17, nullptr); }, -22,
         kNullPointer, NO_RECORD},
        {"SplitTimeIntoNullPointer",
         [](const CHandles&) {
             // Only the last pointer is null. The other five outputs must still add up to 5, so
             // all pointers have to be checked before the first one is written.
             uint16_t year = 1, day = 1;
             uint8_t month = 1, hour = 1, minute = 1;
             const long result = OXB_SplitTime(0, &year, &month, &day, &hour, &minute, nullptr);
             EXPECT_EQ(year + day + month + hour + minute, 5);
             return result;
         },
         -22, kNullPointer, NO_RECORD},
        {"TimeTextIntoNullBuffer", [](const CHandles&) { return OXB_TimeToStr(0, nullptr, 20); },
         -22, kInvalidBuffer, NO_RECORD},
    };
}

// Runs each row against a started configuration with a drive, a pump and a sensors device. The
// fixture adds the handles and paths that are bad on purpose.
class BadInputTest : public CStartedConfigurationTest,
                     public ::testing::WithParamInterface<CBadInputCase>
{
protected:
    void SetUp() override
    {
        m_handles.drive = driveHandle();
        m_handles.pump = pumpHandle();
        m_handles.sensors = sensorsHandle();
        m_handles.channel = channelHandle();
        {
            // The inner block ends the device's life before any row runs. Its handle is taken
            // while it still lives and only the number is kept.
            CBusApiTestDevice gone("Gone");
            m_handles.destroyedDevice = gone.nameServedHandle();
        }
        // Held in a member so that it lives through the test: the handle must be refused because
        // the device is not in the configuration, not because the object is gone.
        m_outside = std::make_unique<CBusApiTestDevice>("Outside");
        m_handles.deviceOutsideConfiguration = m_outside->deviceHandle();
        // The address is valid memory but holds no device, so the handle must be recognised as
        // unknown without being used as an object.
        m_handles.unknownAddress = deviceHandleOf(&m_unknown);
        m_handles.missingPath = m_dir.file("missing");
        m_handles.regularFile = m_dir.write("file.xml", "<Properties/>");
        // This folder exists and by now holds file.xml, but no device_properties.xml, which is the
        // one thing wrong with it.
        m_handles.folderWithoutProperties = m_dir.path();
    }

    CHandles m_handles;
    std::unique_ptr<CBusApiTestDevice> m_outside;
    int m_unknown = 0;
    CTempDir m_dir;
};

TEST_P(BadInputTest, AnswersWithoutSideEffects)
{
    const CBadInputCase& row = GetParam();
    // Set before the captures start, so that nothing this call might log counts against the row.
    OXB_SetLastErrorString(kMarker);
    CLogCapture diag("DiagLogger");
    CLogCapture api("CApiLogger");

    EXPECT_EQ(row.call(m_handles), row.result);

    // Read right after the row's call, before any further API call could replace the text.
    const std::string text = lastError();
    // Three cases: HandleZero names its text and is compared with it, EmptyQueue names none and
    // must keep the marker, and OpenMissingPath is not compared because its text holds a path
    // known only at run time. OpenNull names a fixed text and so takes the first branch.
    if (row.lastError) {
        EXPECT_EQ(text, *row.lastError);
    } else if (std::string(row.name).rfind("Open", 0) != 0) {
        EXPECT_EQ(text, kMarker);
    }

    // Bad input is not reported on the API's own logger, not even for the rows that expect a
    // diagnostics record.
    EXPECT_TRUE(api.records().empty());
    if (row.record == INVALID_HANDLE_RECORD) {
        const std::vector<CLogRecord> records = diag.records();
        // Has to be an ASSERT, since the lines below read records[0], which does not exist in an
        // empty list. It also means that a bad handle is reported just once per call.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, log4cplus::ERROR_LOG_LEVEL);
        EXPECT_EQ(records[0].message, "Invalid device handle");
        EXPECT_EQ(records[0].file, "orlix/c_api/Orlix_Bus_API.cpp");
        EXPECT_EQ(records[0].function, "");
    } else {
        EXPECT_EQ(diag.countContaining("Invalid device handle"), 0);
    }

    // Nothing else changed: the configuration is open and answers.
    char name[16] = {};
    // Passing one byte less than the size keeps the last zero of the buffer as terminator, because
    // the call adds none when the name fills the space.
    EXPECT_EQ(OXB_GetDevName(m_handles.pump, name, sizeof name - 1), 0);
    EXPECT_STREQ(name, "Syringe");
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputTest, ::testing::ValuesIn(badInputCases()),
                         [](const ::testing::TestParamInfo<CBadInputCase>& info) {
                             // The row name becomes part of the test's name, so it must be unique
                             // in the table and made of letters and digits only.
                             return std::string(info.param.name);
                         });

// Opening refuses a folder with its own text, naming the path as passed.
class OpenCheckTest : public CStartedConfigurationTest
{
protected:
    CTempDir m_dir;
};

TEST_F(OpenCheckTest, FolderChecksNameThePath)
{
    // A missing path and a regular file get the same result and the same wording; only the path in
    // the text differs.
    const std::string missing = m_dir.file("no such folder");
    EXPECT_EQ(OXB_Open(missing.c_str(), nullptr), -20);
    EXPECT_EQ(lastError(), "The given device config path [" + missing + "] is not a directory.");

    const std::string file = m_dir.write("plain", "x");
    EXPECT_EQ(OXB_Open(file.c_str(), nullptr), -20);
    EXPECT_EQ(lastError(), "The given device config path [" + file + "] is not a directory.");

    // The added "/./" leads to the same folder but changes the spelling, so the message matches
    // only if the path is repeated unnormalised.
    const std::string folder = m_dir.path() + "/./";
    EXPECT_EQ(OXB_Open(folder.c_str(), nullptr), -2);
    EXPECT_EQ(lastError(), "The given device config directory [" + folder
                               + "] does not contain the required file device_properties.xml.");
}

// Handles kept past closing are refused, not dereferenced.
using ClosedConfigurationTest = CBusApiTest;

TEST_F(ClosedConfigurationTest, HandlesOfAClosedConfigurationAreRefused)
{
    // This fixture is used without an open configuration, so the test opens and closes one itself;
    // going on after a failed opening would make the later refusals meaningless.
    ASSERT_EQ(OXB_Open(busApiConfigFolder().c_str(), nullptr), 0) << lastError();
    CBusApiTestDevice* added = CBusApiTestDevice::addToConfiguration("Added");
    // Two kinds of handle to the same device, both taken while it lives. After closing, only these
    // numbers are used, not the pointer.
    const dev_hdl byName = added->nameServedHandle();
    const dev_hdl byAddress = added->deviceHandle();
    // Both handles must work first; otherwise the refusals further down could have another cause
    // than the closing.
    EXPECT_EQ(OXB_IsSimulated(byName), 0);
    EXPECT_EQ(OXB_IsSimulated(byAddress), 0);
    ASSERT_EQ(OXB_Close(), 0);

    CLogCapture diag("DiagLogger");
    EXPECT_EQ(OXB_IsSimulated(byName), -22);
    EXPECT_EQ(OXB_IsSimulated(byAddress), -22);
    EXPECT_EQ(lastError(), "Invalid device handle parameter");
    // Two refused calls write two records, so a repeated bad handle is reported each time.
    EXPECT_EQ(diag.count("Invalid device handle"), 2);
}

TEST_F(ClosedConfigurationTest, CallsBeforeAnyOpenAndAfterClose)
{
    // Stopping and closing succeed with nothing open, so a caller may clean up without knowing
    // whether an opening succeeded.
    EXPECT_EQ(OXB_Stop(), 0);
    EXPECT_EQ(OXB_Close(), 0);
    int32_t id = 0, data = 0, r1 = 0, r2 = 0;
    // With no configuration open, reading events answers as it does for an empty queue, so a
    // polling loop needs no special case.
    EXPECT_EQ(OXB_ReadEvent(&id, &data, &r1, &r2), -11);
    EXPECT_EQ(OXB_IsSimulated(0), -22);
    // Closing again still answers 0, and the event read after it gives the same -11 as before.
    EXPECT_EQ(OXB_Close(), 0);
    EXPECT_EQ(OXB_ReadEvent(&id, &data, &r1, &r2), -11);
}

} // namespace
} // namespace OrxTest
