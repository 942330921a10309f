/*
 * Exercises a CAN frame object: how it masks its identifier, keeps its flags, holds eight data
 * bytes with a length and a timestamp, and prints itself. The tests fill frames through the
 * constructor, the setters or setFrame and read them back through the getters, while tables of
 * cases drive the text, timestamp and bad-argument checks. The stored length may exceed eight, so
 * copying and printing have to limit themselves. Failed checks are written to a log that the
 * capture object counts, and the call still returns.
 */
#include "parlo/common/CANMsg.h"

#include "tests/parlo/DiagCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Zub::CCANMsg;

TEST(CANMsgTest, DefaultFrameIsAnEmptyStandardDataFrame)
{
    const CCANMsg msg;
    EXPECT_EQ(0u, msg.getID());
    EXPECT_EQ(0, msg.getDataLen());
    EXPECT_EQ(0u, msg.getTimestamp());
    EXPECT_EQ(0u, msg.readData().qword);
    EXPECT_FALSE(msg.isExtended());
    EXPECT_FALSE(msg.isRTR());
    EXPECT_FALSE(msg.isSelfReceptionFlagSet());
    EXPECT_EQ("[ID:000] [R:0] [E:0] [L:0]", msg.toString());
}

TEST(CANMsgTest, ConstructorMasksTheIdentifierAndSetsFlagsOnlyFromTheTypes)
{
    const CCANMsg ext(0x7FF, 0, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT);
    EXPECT_EQ(0x7FFu, ext.getID());
    EXPECT_TRUE(ext.isExtended());

    // All 32 bits are set, so a flag taken from the identifier instead of the type arguments would
    // show up here. Only the low 29 bits survive, even for a standard frame: 0xFFFFFFFF becomes
    // 0x1FFFFFFF.
    const CCANMsg wide(0xFFFFFFFFu, 3);
    EXPECT_EQ(0x1FFFFFFFu, wide.getID());
    EXPECT_FALSE(wide.isExtended());
    EXPECT_FALSE(wide.isRTR());
    EXPECT_FALSE(wide.isSelfReceptionFlagSet());
}

TEST(CANMsgTest, FlagSettersTouchOnlyTheirBit)
{
    CCANMsg msg(0x1234567, 0, Zub::CAN_REMOTE_FRAME, Zub::CAN_ID_29BIT);
    msg.enableSelfReception(true);
    msg.setID(0x181);
    EXPECT_EQ(0x181u, msg.getID());
    EXPECT_TRUE(msg.isExtended());
    EXPECT_TRUE(msg.isRTR());
    EXPECT_TRUE(msg.isSelfReceptionFlagSet());
    msg.setRTR(false);
    EXPECT_FALSE(msg.isRTR());
    EXPECT_TRUE(msg.isExtended());
    msg.setExtended(false);
    msg.enableSelfReception(false);
    // With all three flags cleared, the raw word must equal the bare identifier; a leftover flag
    // bit would fail here.
    EXPECT_EQ(0x181u, msg.getIdWord());
}

TEST(CANMsgTest, CopyTakesEveryField)
{
    CCANMsg a(0x181, 2);
    a[0] = 0x12;
    a[1] = 0xAB;
    a.setTimestamp(77);
    a.setRTR(true);
    CCANMsg b;
    b = a;
    const CCANMsg c(a);
    // The cast gives both list elements the type const CCANMsg*. Without it the braced list mixes
    // pointer types and the loop does not compile.
    for (const CCANMsg* m : {static_cast<const CCANMsg*>(&b), &c}) {
        EXPECT_EQ(a.getIdWord(), m->getIdWord());
        EXPECT_EQ(77u, m->getTimestamp());
        EXPECT_EQ(2, m->getDataLen());
        EXPECT_EQ(a.readData().qword, m->readData().qword);
    }
}

struct TextCase
{
    unsigned int id;
    unsigned char len;
    Zub::eFrameType frame;
    Zub::eIdentifierType idType;
    const char* text;
};

class CANMsgTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(CANMsgTextTest, FormatsByLengthAndKind)
{
    const TextCase& c = GetParam();
    CCANMsg msg(c.id, c.len, c.frame, c.idType);
    const unsigned char bytes[8] = {0x12, 0xAB, 0x03, 0x44, 0x55, 0x06, 0x77, 0xF8};
    // Fills all eight bytes whatever the length, relying on operator[] returning a reference into
    // contiguous storage. Cases with a short length or a remote frame then prove that stored bytes
    // are left out of the text.
    std::memcpy(&msg[0], bytes, 8);
    EXPECT_EQ(c.text, msg.toString());
}

// Standard identifiers are padded to three hex digits, so 0x5 prints as 005. A remote frame
// reports its length but no bytes, as 0x701 with length 4 shows.
INSTANTIATE_TEST_SUITE_P(
    Frames, CANMsgTextTest,
    ::testing::Values(
        TextCase{0x181, 2, Zub::CAN_DATA_FRAME, Zub::CAN_ID_11BIT, "[ID:181] [R:0] [E:0] [L:2] [12 AB]"},
        TextCase{0x1234567, 0, Zub::CAN_REMOTE_FRAME, Zub::CAN_ID_29BIT, "[ID:1234567] [R:1] [E:1] [L:0]"},
        TextCase{0x701, 4, Zub::CAN_REMOTE_FRAME, Zub::CAN_ID_11BIT, "[ID:701] [R:1] [E:0] [L:4]"},
        TextCase{0x5, 1, Zub::CAN_DATA_FRAME, Zub::CAN_ID_11BIT, "[ID:005] [R:0] [E:0] [L:1] [12]"},
        TextCase{0x1FFFFFFF, 8, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT,
                 "[ID:1FFFFFFF] [R:0] [E:1] [L:8] [12 AB 03 44 55 06 77 F8]"},
        // A length beyond 8 prints no more than the eight bytes.
        TextCase{0x10, 200, Zub::CAN_DATA_FRAME, Zub::CAN_ID_11BIT,
                 "[ID:010] [R:0] [E:0] [L:200] [12 AB 03 44 55 06 77 F8]"}));

struct StampCase
{
    unsigned int stamp;
    const char* text;
};

class CANMsgStampTest : public ::testing::TestWithParam<StampCase>
{
};

TEST_P(CANMsgStampTest, SplitsHundredMicrosecondUnits)
{
    CCANMsg msg;
    msg.setTimestamp(GetParam().stamp);
    EXPECT_EQ(GetParam().text, msg.getTimestampString());
}

// One unit is 0.1 ms. 37230125 units are 3723012.5 ms, which is 1 h, 2 min, 3 s and 12.5 ms. Hours
// do not wrap at 24: the largest stamp reaches 119.
INSTANTIATE_TEST_SUITE_P(Stamps, CANMsgStampTest,
                         ::testing::Values(StampCase{0, "0:00:00:000.0"}, StampCase{37230125, "1:02:03:012.5"},
                                           StampCase{0xFFFFFFFFu, "119:18:16:729.5"}));

TEST(CANMsgTest, SetFrameLogsOutOfRangeValuesAndStoresThem)
{
    ParloTest::CDiagCapture log;
    CCANMsg msg(0x5, 1);
    msg[0] = 0x42;
    msg.setTimestamp(9);
    // 0x800 is one past the 11-bit mask; the check logs it and the value is stored all the same.
    // Timestamp and data bytes are not arguments, so they must survive the call.
    msg.setFrame(0x800, 2, Zub::CAN_DATA_FRAME, Zub::CAN_ID_29BIT);
    EXPECT_EQ(1, log.count("Assertion failed: ID <= PARLO_STD_ID_MASK"));
    EXPECT_EQ(0x800u, msg.getID());
    EXPECT_TRUE(msg.isExtended());
    EXPECT_EQ(2, msg.getDataLen());
    EXPECT_EQ(9u, msg.getTimestamp());
    EXPECT_EQ(0x42, msg[0]);

    msg.setFrame(0x7FF, 9, Zub::CAN_REMOTE_FRAME, Zub::CAN_ID_11BIT);
    EXPECT_EQ(1, log.count("Assertion failed: Len <= 8"));
    EXPECT_EQ(9, msg.getDataLen());
    EXPECT_TRUE(msg.isRTR());
    EXPECT_FALSE(msg.isExtended());
}

TEST(CANMsgTest, DataCopiesStayInsideTheEightBytes)
{
    CCANMsg msg(0x100, 3);
    const char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // setData is bounded by the eight bytes, not by the current length of 3, and leaves that
    // length alone.
    msg.setData(src, 0, 8);
    msg.setData("\x11\x22", 6, 2);
    EXPECT_EQ(3, msg.getDataLen());
    EXPECT_EQ(0x11, msg[6]);
    EXPECT_EQ(0x22, msg[7]);

    unsigned char out[12];
    // The 0xEE filler shows where copying stops: copyData ends at the length, so out[3] keeps it.
    std::memset(out, 0xEE, sizeof out);
    msg.copyData(out);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(3, out[2]);
    EXPECT_EQ(0xEE, out[3]);

    std::memset(out, 0xEE, sizeof out);
    // copyDataBytes ignores the length and takes bytes 5 to 7, which now hold 6, 0x11 and 0x22.
    msg.copyDataBytes(out, 5, 3);
    EXPECT_EQ(6, out[0]);
    EXPECT_EQ(0x22, out[2]);
    EXPECT_EQ(0xEE, out[3]);

    msg.clearData();
    EXPECT_EQ(0u, msg.readData().qword);
    EXPECT_EQ(3, msg.getDataLen());
}

// One faulty call and the condition text it must log. run is a plain function pointer, so its
// lambdas cannot capture and receive the frame and buffer as arguments.
struct BadAccess
{
    const char* name;
    void (*run)(CCANMsg&, unsigned char* out);
    const char* logged;
};

class CANMsgBadAccessTest : public ::testing::TestWithParam<BadAccess>
{
};

// Each bad request logs its check and reads or writes nothing outside the
// frame's eight bytes or the caller's eight-byte buffer (ASan watches).
TEST_P(CANMsgBadAccessTest, LogsAndStaysInside)
{
    ParloTest::CDiagCapture log;
    CCANMsg msg(0x100, 255);
    for (unsigned char i = 0; i < 8; ++i)
        msg[i] = static_cast<unsigned char>(0xA0 + i);
    unsigned char* out = new unsigned char[8];
    std::memset(out, 0, 8);
    GetParam().run(msg, out);
    EXPECT_EQ(1, log.count(std::string("Assertion failed: ") + GetParam().logged)) << GetParam().name;
    delete[] out;
}

// The size limit depends on the start: from position 6 only 2 bytes remain, so 8 fails the check,
// and from byte 4 only 4 remain, so 6 fails.
INSTANTIATE_TEST_SUITE_P(
    Checks, CANMsgBadAccessTest,
    ::testing::Values(
        BadAccess{"null buffer", [](CCANMsg& m, unsigned char*) { m.setData(nullptr, 0, 2); }, "pcDatabuf != 0"},
        BadAccess{"position 8",
                  [](CCANMsg& m, unsigned char* o) { m.setData(reinterpret_cast<char*>(o), 8, 1); }, "cPos < 8"},
        BadAccess{"size beyond",
                  [](CCANMsg& m, unsigned char* o) { m.setData(reinterpret_cast<char*>(o), 6, 8); },
                  "bSize <= (8 - cPos)"},
        BadAccess{"copy null", [](CCANMsg& m, unsigned char*) { m.copyData(nullptr); }, "pBuf != 0"},
        BadAccess{"copy bytes null", [](CCANMsg& m, unsigned char*) { m.copyDataBytes(nullptr, 0, 1); },
                  "pBuf != 0"},
        BadAccess{"start 8", [](CCANMsg& m, unsigned char* o) { m.copyDataBytes(o, 8, 1); }, "StartByte < 8"},
        BadAccess{"size past end", [](CCANMsg& m, unsigned char* o) { m.copyDataBytes(o, 4, 6); },
                  "Size <= (8 - StartByte)"},
        BadAccess{"index 8", [](CCANMsg& m, unsigned char*) { m[200] = 1; }, "index < 8"}));

TEST(CANMsgTest, CopyDataWithLengthAbove8CopiesEightBytes)
{
    // The length claims 200 while the target holds eight bytes, so copyData must cap its count;
    // byte 7 arriving shows the cap is not too low.
    CCANMsg msg(0x100, 200);
    msg[7] = 0x77;
    unsigned char out[8] = {};
    msg.copyData(out);
    EXPECT_EQ(0x77, out[7]);
}

} // namespace
