// Object access over a serial line: against the LED array twin (the stack's
// serial server behind joined pseudo-terminals) and a scripted device for the
// fault cases.
#include <rix/RixDevice.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/serial/LedArrayTwin.h"
#include "tests/support/serial/ScriptedRixResponder.h"

namespace {

using OrxTest::CLedArrayTwin;
using OrxTest::CScopedEnv;
using OrxTest::CScriptedRixResponder;
using Step = CScriptedRixResponder::eStep;

// An abort code of the device comes back as its negated value, so the abort 0x06020000 (object
// does not exist) is this negative number. Any other abort follows the same rule, as 0x06090030
// does in the fault table further down.
constexpr int NoObject = -0x06020000;

// A zeroed record with the caller's three fields.
RixBusRecord record(const std::string& port, unsigned int timeoutMs = 2000)
{
    // The whole record is cleared first, because a handle other than 0 counts as an open line.
    // strncpy pads a short name with NULs, but a name of 64 characters or more fills the field and
    // leaves no terminator, so the field must not be read as a C string without a bound.
    RixBusRecord rec;
    std::memset(&rec, 0, sizeof rec);
    rec.baudRate = 115200;
    std::strncpy(rec.portName, port.c_str(), sizeof rec.portName);
    rec.timeoutMs = timeoutMs;
    return rec;
}

class RixDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twin.ok());
        rec = record(twin.portPath());
        std::memset(&dev, 0, sizeof dev);
    }
    void TearDown() override { RixBusClose(&rec); }

    // Only the real devices of the machine would be searched otherwise.
    CScopedEnv noSearch{RIX_SEARCH_PORTS_VARIABLE, std::string()};
    CLedArrayTwin twin;
    RixBusRecord rec;
    RixDev dev;
};

// Callers rely on the binary layout, so a field that moves breaks them even if everything still
// compiles. The port name takes bytes 16 to 79, which is why the library's own fields may start at
// 80 at the earliest and must stay below the time-out at 248.
TEST(RixRecordLayout, CallerFieldsAtTheirOffsets)
{
    EXPECT_EQ(256u, sizeof(RixBusRecord));
    EXPECT_EQ(0u, offsetof(RixBusRecord, baudRate));
    EXPECT_EQ(16u, offsetof(RixBusRecord, portName));
    EXPECT_EQ(248u, offsetof(RixBusRecord, timeoutMs));
    // The library's fields lie outside the caller's three.
    EXPECT_GE(offsetof(RixBusRecord, handle), 80u);
    EXPECT_GE(offsetof(RixBusRecord, fd), 80u);
    EXPECT_LT(offsetof(RixBusRecord, channelBaudRate), 248u);
    EXPECT_EQ(32u, sizeof(RixDev));
    EXPECT_EQ(0u, offsetof(RixDev, bus));
    EXPECT_EQ(12u, offsetof(RixDev, found));
}

TEST_F(RixDevice, OpenReadsThePortNameOnlyWithinItsField)
{
    // A path of exactly 64 bytes leaves no NUL in the field; what follows it
    // must not become part of the name.
    std::string path = twin.portPath();
    const std::string prefix = "/dev/";
    // Repeated slashes count as one in a path, so the padding keeps the name valid. A path such as
    // "/dev/pts/4" has 10 characters and gets 54 more slashes after "/dev/", which makes 64. The
    // twin's path must be shorter than 64, or the subtraction wraps around.
    path.insert(prefix.size(), std::string(64 - path.size(), '/'));
    ASSERT_EQ(64u, path.size());
    std::memcpy(rec.portName, path.data(), 64);
    ASSERT_EQ(0, RixBusOpen(&rec));
    EXPECT_NE(0, rec.handle);

    // Opening again reopens; closing twice is fine.
    EXPECT_EQ(0, RixBusOpen(&rec));
    EXPECT_EQ(0, RixBusClose(&rec));
    EXPECT_EQ(0, rec.handle);
    // Closing a closed record succeeds at this level, and TearDown counts on it after tests that
    // close the line themselves. RixHwSerCloseChannel is stricter and returns RIX_ERR_BAD_HANDLE.
    EXPECT_EQ(0, RixBusClose(&rec));

    RixBusRecord unnamed = record("");
    EXPECT_EQ(RIX_ERR_INVALID, RixBusOpen(&unnamed));
    RixBusRecord missing = record("/nonexistent/tty");
    EXPECT_NE(0, RixBusOpen(&missing));
    EXPECT_EQ(0, missing.handle);
    EXPECT_EQ(RIX_ERR_INVALID, RixBusOpen(nullptr));
}

TEST_F(RixDevice, ObjectsReadAndWrittenOnAnOpenedLine)
{
    ASSERT_EQ(0, RixBusOpen(&rec));
    // Nothing but the record pointer: the record's line and time-out serve.
    dev.bus = &rec;
    std::uint32_t value = 0;
    ASSERT_EQ(0, RixDevReadObject(&dev, 0x1000, 0, &value));
    EXPECT_EQ(0x000D0191u, value);
    EXPECT_EQ(0, RixDevReadObject(&dev, 0x2003, 0, &value));
    EXPECT_EQ(5u, value);

    EXPECT_EQ(NoObject, RixDevReadObject(&dev, 0x3000, 0, &value));
    // The same result seen as 32 unsigned bits: 0x100000000 - 0x06020000 = 0xF9FE0000.
    EXPECT_EQ(0xF9FE0000u, static_cast<std::uint32_t>(RixDevReadObject(&dev, 0x3000, 0, &value)));
    EXPECT_EQ(NoObject, RixDevWriteObject(&dev, 0x3000, 0, 1));

    EXPECT_EQ(0, RixDevWriteObject(&dev, 0x2007, 0, 12345));
    // Asks the twin directly, so the test shows that the value arrived and not just that the call
    // reported success.
    EXPECT_EQ(12345u, twin.value(0x2007, 0));
    // An 8-bit object takes the low byte of the 32 bits written.
    EXPECT_EQ(0, RixDevWriteObject(&dev, 0x6200, 1, 0x1A5));
    EXPECT_EQ(0xA5u, twin.value(0x6200, 1));
}

TEST_F(RixDevice, LargeObjectsReadInSegments)
{
    ASSERT_EQ(0, RixBusOpen(&rec));
    dev.bus = &rec;
    const std::string text(100, 'v');
    twin.setText(0x100A, 0, text);
    char buffer[128] = {};
    // A successful read returns the number of bytes placed in the buffer, not 0 as the other
    // object calls do, so callers must test for a negative result.
    ASSERT_EQ(100, RixDevReadLargeObject(&dev, 0x100A, 0, buffer, sizeof buffer));
    EXPECT_EQ(text, std::string(buffer, 100));

    // A buffer smaller than the object takes its first bytes.
    twin.setText(0x100A, 0, "LED array 2.1");
    // Removes the 100 characters of the read before. The comparisons below treat the buffer as a C
    // string and take their terminator from these zeros, not from the call.
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(5, RixDevReadLargeObject(&dev, 0x100A, 0, buffer, 5));
    EXPECT_EQ("LED a", std::string(buffer));
    EXPECT_EQ(13, RixDevReadLargeObject(&dev, 0x100A, 0, buffer, 24));
    EXPECT_EQ("LED array 2.1", std::string(buffer));

    EXPECT_EQ(NoObject, RixDevReadLargeObject(&dev, 0x100B, 0, buffer, 24));
    EXPECT_EQ(RIX_ERR_INVALID, RixDevReadLargeObject(&dev, 0x100A, 0, nullptr, 24));
}

TEST_F(RixDevice, CallsOnAClosedLineOrWithoutRecordFail)
{
    dev.bus = &rec;
    std::uint32_t value = 0;
    // The two failures differ: a record whose handle is 0 gives RIX_ERR_BAD_HANDLE, while a
    // missing record or device gives RIX_ERR_INVALID.
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixDevReadObject(&dev, 0x1000, 0, &value));
    EXPECT_EQ(RIX_ERR_BAD_HANDLE, RixDevWriteObject(&dev, 0x2007, 0, 1));
    dev.bus = nullptr;
    EXPECT_EQ(RIX_ERR_INVALID, RixDevReadObject(&dev, 0x1000, 0, &value));
    EXPECT_EQ(RIX_ERR_INVALID, RixDevReadObject(nullptr, 0x1000, 0, &value));
    EXPECT_EQ(RIX_ERR_INVALID, RixConnectToDevice(nullptr, 0, 0, 0, &dev, 0));
}

TEST_F(RixDevice, ConnectFindsTheDeviceOnItsOwnPort)
{
    // The record was never opened: connecting opens the line, leaves it open and points dev at the
    // record, so the reads below need no further setup.
    ASSERT_EQ(0, RixConnectToDevice(&rec, 0, rec.baudRate, rec.timeoutMs, &dev, 0));
    EXPECT_EQ(&rec, dev.bus);
    EXPECT_NE(0u, dev.found);
    EXPECT_NE(0, rec.handle);
    std::uint32_t value = 0;
    EXPECT_EQ(0, RixDevReadObject(&dev, 0x1000, 0, &value));
    EXPECT_EQ(0x000D0191u, value);
    // The caller's fields stay as they were.
    EXPECT_EQ(twin.portPath(), std::string(rec.portName));
    EXPECT_EQ(115200u, rec.baudRate);
    EXPECT_EQ(2000u, rec.timeoutMs);
}

TEST_F(RixDevice, ConnectSearchesTheDocumentedPortsInOrder)
{
    // A device without 1000h answers, but is not the one looked for.
    CScriptedRixResponder other;
    ASSERT_TRUE(other.ok());
    // The variable holds ports separated by colons. The leading colon and the double one make
    // empty entries, which must be skipped without ending the search.
    CScopedEnv search(RIX_SEARCH_PORTS_VARIABLE, ":" + other.portPath() + "::" + twin.portPath());

    RixBusRecord unnamed = record("");
    ASSERT_EQ(0, RixConnectToDevice(&unnamed, 0, 0, 0, &dev, 0));
    // One request to the first port and one read of 1000h on the twin show that each port is
    // probed once, in the order listed.
    ASSERT_EQ(1u, other.requests().size());
    EXPECT_EQ(0x1000, other.requests()[0].index);
    EXPECT_EQ(1, twin.readCount(0x1000, 0));
    std::uint32_t value = 0;
    EXPECT_EQ(0, RixDevReadObject(&dev, 0x2003, 0, &value));
    EXPECT_EQ(0, RixBusClose(&unnamed));

    // A configured port that is missing is passed over; one that is asked
    // alone is not.
    RixBusRecord missing = record("/nonexistent/tty");
    // With a last argument of 0 the search goes on past the missing port and reaches the twin.
    // With 1 only the record's own port is tried, so the same record yields RIX_ERR_NO_DEVICE.
    EXPECT_EQ(0, RixConnectToDevice(&missing, 0, 0, 0, &dev, 0));
    EXPECT_EQ(0, RixBusClose(&missing));
    EXPECT_EQ(RIX_ERR_NO_DEVICE, RixConnectToDevice(&missing, 0, 0, 0, &dev, 1));
    EXPECT_EQ(0, missing.handle);
}

TEST_F(RixDevice, ConnectWithoutAnswerReportsTheLastPortsError)
{
    CScriptedRixResponder silent;
    ASSERT_TRUE(silent.ok());
    silent.script({{Step::Silence}});
    CScopedEnv search(RIX_SEARCH_PORTS_VARIABLE, silent.portPath());
    RixBusRecord unnamed = record("", 100);
    // The port opened but nothing answered, so the time-out is reported. When none of the ports
    // can be opened, as in the second search below, the result is RIX_ERR_NO_DEVICE. Either way
    // the record must end up closed.
    EXPECT_EQ(RIX_ERR_TIMEOUT, RixConnectToDevice(&unnamed, 0, 0, 0, &dev, 0));
    EXPECT_EQ(0, unnamed.handle);
    EXPECT_EQ(0u, dev.found);

    CScopedEnv nothing(RIX_SEARCH_PORTS_VARIABLE, "/nonexistent/a:/nonexistent/b");
    EXPECT_EQ(RIX_ERR_NO_DEVICE, RixConnectToDevice(&unnamed, 0, 0, 0, &dev, 0));
}

// Runs against a device whose next reactions are scripted. Each test starts with an open line and
// with 77 in object 2007h, the value a successful read must return.
class RixDeviceFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.ok());
        device.setValue(0x2007, 0, 77);
        rec = record(device.portPath());
        ASSERT_EQ(0, RixBusOpen(&rec));
        std::memset(&dev, 0, sizeof dev);
        dev.bus = &rec;
    }
    void TearDown() override { RixBusClose(&rec); }

    CScriptedRixResponder device;
    RixBusRecord rec;
    RixDev dev;
};

TEST_F(RixDeviceFaults, EachFaultHasItsCode)
{
    struct Case
    {
        CScriptedRixResponder::SStep step;
        int code;
    };
    const Case cases[] = {
        {{Step::NakOpcode}, RIX_ERR_NO_ACK},
        {{Step::NakFrame}, RIX_ERR_NO_ACK},
        {{Step::Silence}, RIX_ERR_TIMEOUT},
        {{Step::Abort, 0x06090030}, -0x06090030},
        {{Step::Answer}, 0},
    };
    for (const Case& c : cases) {
        // Where nothing is to come a short wait will do; an answer gets the
        // record's generous one.
        dev.timeoutMs = c.code == RIX_ERR_TIMEOUT ? 100 : 0;
        device.script({c.step});
        std::uint32_t value = 0;
        EXPECT_EQ(c.code, RixDevReadObject(&dev, 0x2007, 0, &value)) << int(c.step.step);
        if (c.code == 0) {
            EXPECT_EQ(77u, value);
        }
        // The read has used up the scripted step, so the write needs it again to meet the same
        // fault.
        device.script({c.step});
        EXPECT_EQ(c.code, RixDevWriteObject(&dev, 0x2007, 0, 78)) << int(c.step.step);
        // A write that gets through may have replaced the 77, so it is restored and the cases stay
        // independent of their order.
        device.setValue(0x2007, 0, 77);
    }
}

TEST_F(RixDeviceFaults, ATransferAfterAFailedOneIsNotConfusedByItsLeftovers)
{
    device.script({{Step::NakOpcode}});
    std::uint32_t value = 0;
    EXPECT_EQ(RIX_ERR_NO_ACK, RixDevReadObject(&dev, 0x2007, 0, &value));
    // The line feed a caller sends before retrying is no request.
    EXPECT_EQ(0, RixHwSerPutChar(&rec, '\n'));
    // The script held one refusal only, so this read is answered normally. It would fail if rest
    // bytes of the refused transfer or the line feed were taken for part of the new one.
    EXPECT_EQ(0, RixDevReadObject(&dev, 0x2007, 0, &value));
    EXPECT_EQ(77u, value);
    EXPECT_EQ(1, device.lineFeeds());
}

TEST(RixErrorTexts, EveryCodeHasAText)
{
    // The raw numbers are used here, so these texts stay tied to the values that callers see, even
    // if a constant is renumbered.
    EXPECT_STREQ("RS232 Interface: Received invalid or no positive acknowledge", RixErrorToString(-583));
    EXPECT_STREQ("Timeout during communication (i.e. RS232 communication)", RixErrorToString(-577));
    EXPECT_STREQ("Object does not exist in the object dictionary", RixErrorToString(NoObject));
    for (int code : {RIX_ERR_IO, RIX_ERR_BAD_HANDLE, RIX_ERR_INVALID, RIX_ERR_BUSY, RIX_ERR_PROTOCOL, RIX_ERR_CRC,
                     RIX_ERR_LENGTH, RIX_ERR_NO_DEVICE, -0x06090030, -0x12345678, -999}) {
        const std::string text = RixErrorToString(code);
        EXPECT_FALSE(text.empty()) << code;
    }
    // Neither code may fall back to one text shared by all unknown codes. Both pointers are also
    // in use at once, so a single static buffer filled on each call would make them equal and fail
    // here.
    EXPECT_STRNE(RixErrorToString(-0x12345678), RixErrorToString(-999));
}

} // namespace
