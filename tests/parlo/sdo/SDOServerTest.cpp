/*
 * Feeds raw request frames to an SDO server and compares its answers, the values it stores and the
 * time of its aborts. Frames are written as hex text, turned into bytes, handed to receive(), and
 * the recorded answers are taken out and turned back into text. A table covers short dialogues,
 * while helpers play the client side of longer block downloads, either without loss or from a
 * script of lost and repeated segments. The tests create their own servers, so values and transfer
 * state do not carry over between them, but within a test the order of frames matters.
 */
#include "parlo/sdo/SDOServer.h"
#include "parlo/sdo/SDOServerBlockTransferHandler.h"
#include "tests/parlo/sdo/SdoServerTestPeer.h"
#include "tests/support/WaitFor.h"
#include "zub/Crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using ParloTest::CRecordingSdoServer;

namespace {

// Splits at white space and reads each word as base 16, so "2B 00" gives two bytes. A word that is
// not hexadecimal makes std::stoul throw, which fails the test; a value above FF would lose its
// upper bits.
std::vector<std::uint8_t> hexBytes(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

std::string hexText(const Zub::CCANMsg& frame)
{
    std::string text;
    // Room for a space, two digits and the terminating zero.
    char byte[4];
    // Stops at the frame's own data length, so an answer shorter than eight bytes gives a shorter
    // text and fails the comparison.
    for (unsigned char i = 0; i < frame.getDataLen() && i < 8; ++i) {
        std::snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", frame[i]);
        text += byte;
    }
    return text;
}

// One request and the answer it must get ("-": none).
struct Step
{
    std::string request;
    std::string answer;
};

struct Exchange
{
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits or underscores.
    const char* name;
    // Run in order against one server; later steps depend on the transfer that earlier ones
    // opened, advanced or ended.
    std::vector<Step> steps;
};

// Both parts are given in transmission order, low byte first: mux "00 20 00" is index 2000h,
// subindex 0, and code "12 00 07 06" is 06070012h.
std::string abortFrame(const char* mux, const char* code)
{
    return std::string("80 ") + mux + " " + code;
}

// Reading an entry: in SegmentedUploadOfEightBytes, 40 asks for 2004h and 41 announces 8 bytes.
// Request 60 fetches seven of them. Request 70, with the toggle bit set, gets 1D: toggle 10h, six
// unused bytes 6 << 1 = 0Ch, and 01h for the last segment. A further 60 finds no transfer and is
// aborted. In a block download, 82 is segment 2 flagged as the last and is answered by A2 with the
// last number taken, but 80 is a client abort, not a segment numbered 0.
const Exchange kExchanges[] = {
    {"ExpeditedDownloadOfTwoBytes", {{"2B 00 20 00 34 12 00 00", "60 00 20 00 00 00 00 00"}}},
    {"ExpeditedFourBytesIntoTwoByteEntry", {{"23 00 20 00 34 12 00 00", abortFrame("00 20 00", "12 00 07 06")}}},
    {"ExpeditedUnspecifiedIntoTwoByteEntry", {{"22 00 20 00 34 12 00 00", "60 00 20 00 00 00 00 00"}}},
    {"ExpeditedIntoEightByteEntry", {{"23 04 20 00 01 02 03 04", abortFrame("04 20 00", "13 00 07 06")},
                                     {"22 04 20 00 01 02 03 04", abortFrame("04 20 00", "13 00 07 06")}}},
    {"ExpeditedShortString", {{"2B 03 20 00 61 62 00 00", "60 03 20 00 00 00 00 00"}}},
    {"MissingObject", {{"2B FF 2F 01 00 00 00 00", abortFrame("FF 2F 01", "00 00 02 06")},
                       {"40 FF 2F 01 00 00 00 00", abortFrame("FF 2F 01", "00 00 02 06")},
                       {"C6 FF 2F 01 04 00 00 00", abortFrame("FF 2F 01", "00 00 02 06")}}},
    {"MissingSubIndexOfAnObject", {{"2B 00 20 01 00 00 00 00", abortFrame("00 20 01", "11 00 09 06")},
                                   {"40 00 20 01 00 00 00 00", abortFrame("00 20 01", "11 00 09 06")},
                                   {"C6 00 20 01 02 00 00 00", abortFrame("00 20 01", "11 00 09 06")}}},
    {"WriteReadOnly", {{"23 07 20 00 01 00 00 00", abortFrame("07 20 00", "02 00 01 06")}}},
    {"ReadWriteOnly", {{"40 06 20 00 00 00 00 00", abortFrame("06 20 00", "01 00 01 06")}}},
    {"ExpeditedUploads", {{"40 01 20 00 00 00 00 00", "43 01 20 00 22 22 22 22"},
                          {"40 00 20 00 00 00 00 00", "4B 00 20 00 11 11 00 00"},
                          {"40 07 20 00 00 00 00 00", "43 07 20 00 FE CA 00 00"}}},
    {"SegmentedUploadOfSevenByteString", {{"40 02 20 00 00 00 00 00", "41 02 20 00 07 00 00 00"},
                                          {"60 00 00 00 00 00 00 00", "01 41 42 43 44 45 46 47"}}},
    {"SegmentedUploadOfEightBytes", {{"40 04 20 00 00 00 00 00", "41 04 20 00 08 00 00 00"},
                                     {"60 00 00 00 00 00 00 00", "00 44 44 44 44 44 44 44"},
                                     {"70 00 00 00 00 00 00 00", "1D 44 00 00 00 00 00 00"},
                                     {"60 00 00 00 00 00 00 00", abortFrame("04 20 00", "00 00 00 08")}}},
    {"SegmentedUploadOfConstant", {{"40 08 20 00 00 00 00 00", "41 08 20 00 08 00 00 00"},
                                   {"60 00 00 00 00 00 00 00", abortFrame("08 20 00", "00 00 01 06")}}},
    {"UploadToggleRepeated", {{"40 04 20 00 00 00 00 00", "41 04 20 00 08 00 00 00"},
                              {"60 00 00 00 00 00 00 00", "00 44 44 44 44 44 44 44"},
                              {"60 00 00 00 00 00 00 00", abortFrame("04 20 00", "00 00 03 05")}}},
    {"SegmentedDownloadOfTenBytes", {{"21 03 20 00 0A 00 00 00", "60 03 20 00 00 00 00 00"},
                                     {"00 30 31 32 33 34 35 36", "20 00 00 00 00 00 00 00"},
                                     {"19 37 38 39 00 00 00 00", "30 00 00 00 00 00 00 00"}}},
    {"DownloadToggleRepeated", {{"21 03 20 00 0A 00 00 00", "60 03 20 00 00 00 00 00"},
                                {"00 30 31 32 33 34 35 36", "20 00 00 00 00 00 00 00"},
                                {"00 30 31 32 33 34 35 36", abortFrame("03 20 00", "00 00 03 05")},
                                {"10 30 31 32 33 34 35 36", abortFrame("03 20 00", "00 00 00 08")}}},
    {"SegmentWithoutTransfer", {{"40 01 20 00 00 00 00 00", "43 01 20 00 22 22 22 22"},
                                {"00 30 31 32 33 34 35 36", abortFrame("01 20 00", "00 00 00 08")}}},
    {"MoreDataThanIndicated", {{"21 03 20 00 05 00 00 00", "60 03 20 00 00 00 00 00"},
                               {"00 30 31 32 33 34 35 36", abortFrame("03 20 00", "12 00 07 06")}}},
    {"FewerDataThanIndicated", {{"21 03 20 00 09 00 00 00", "60 03 20 00 00 00 00 00"},
                                {"0B 30 31 32 33 00 00 00", abortFrame("03 20 00", "13 00 07 06")}}},
    {"IndicatedAboveCapacity", {{"21 03 20 00 11 00 00 00", abortFrame("03 20 00", "12 00 07 06")},
                                {"21 04 20 00 09 00 00 00", abortFrame("04 20 00", "12 00 07 06")},
                                {"21 04 20 00 07 00 00 00", abortFrame("04 20 00", "13 00 07 06")},
                                {"C6 03 20 00 11 00 00 00", abortFrame("03 20 00", "12 00 07 06")}}},
    {"UnindicatedTooFewForFixedSize", {{"20 04 20 00 00 00 00 00", "60 04 20 00 00 00 00 00"},
                                       {"05 01 02 03 04 05 00 00", abortFrame("04 20 00", "13 00 07 06")}}},
    {"UnindicatedTooManyForString",
     {{"20 03 20 00 00 00 00 00", "60 03 20 00 00 00 00 00"},
      {"00 30 31 32 33 34 35 36", "20 00 00 00 00 00 00 00"},
      {"10 30 31 32 33 34 35 36", "30 00 00 00 00 00 00 00"},
      {"01 30 31 32 33 34 35 36", abortFrame("03 20 00", "12 00 07 06")}}},
    {"DomainAboveItsLimit", {{"21 05 20 00 00 00 00 01", abortFrame("05 20 00", "05 00 04 05")},
                             {"C6 05 20 00 00 00 00 01", abortFrame("05 20 00", "05 00 04 05")}}},
    {"BlockUploadAndSpecifierSeven", {{"A0 01 20 00 00 00 00 00", abortFrame("01 20 00", "01 00 04 05")},
                                      {"E0 01 20 00 00 00 00 00", abortFrame("01 20 00", "01 00 04 05")}}},
    {"ClientAbortIsNeverAnswered", {{"80 01 20 00 00 00 00 00", "-"},
                                    {"21 03 20 00 0A 00 00 00", "60 03 20 00 00 00 00 00"},
                                    {"80 03 20 00 00 00 00 00", "-"},
                                    {"00 30 31 32 33 34 35 36", abortFrame("03 20 00", "00 00 00 08")}}},
    {"HookRefusesWithItsCode", {{"2F 09 20 00 82 00 00 00", abortFrame("09 20 00", "30 00 09 06")},
                                {"2F 09 20 00 05 00 00 00", "60 09 20 00 00 00 00 00"}}},
    {"BlockEndWithoutTransfer", {{"C1 00 00 00 00 00 00 00", abortFrame("00 00 00", "01 00 04 05")}}},
    {"BlockMoreThanIndicated", {{"C6 03 20 00 0A 00 00 00", "A4 03 20 00 7F 00 00 00"},
                                {"01 30 31 32 33 34 35 36", "-"},
                                {"02 30 31 32 33 34 35 36", abortFrame("03 20 00", "20 00 00 08")}}},
    {"BlockLastSegmentRepeatedBeforeTheEnd", {{"C6 03 20 00 0A 00 00 00", "A4 03 20 00 7F 00 00 00"},
                                              {"01 30 31 32 33 34 35 36", "-"},
                                              {"82 37 38 39 00 00 00 00", "A2 02 7F 00 00 00 00 00"},
                                              {"82 37 38 39 00 00 00 00", "-"},
                                              {"D1 58 9C 00 00 00 00 00", "A1 00 00 00 00 00 00 00"}}},
    {"BlockSegmentsAfterAGapAreIgnored", {{"C6 03 20 00 0A 00 00 00", "A4 03 20 00 7F 00 00 00"},
                                          {"01 30 31 32 33 34 35 36", "-"},
                                          {"03 37 38 39 00 00 00 00", "-"},
                                          {"7F 37 38 39 00 00 00 00", "A2 01 7F 00 00 00 00 00"},
                                          {"80 03 20 00 00 00 00 08", "-"}}},
    {"BlockClientAbort", {{"C6 03 20 00 0A 00 00 00", "A4 03 20 00 7F 00 00 00"},
                          {"01 30 31 32 33 34 35 36", "-"},
                          {"80 03 20 00 00 00 04 05", "-"},
                          {"82 30 31 32 00 00 00 00", "-"}}},
};

class SdoExchangeTest : public ::testing::TestWithParam<Exchange>
{
};

} // namespace

TEST_P(SdoExchangeTest, AnswersEachRequest)
{
    CRecordingSdoServer server;
    int step = 0;
    for (const Step& s : GetParam().steps) {
        server.receive(hexBytes(s.request));
        // Takes the answers out of the recorder, so the next step sees just its own.
        const std::vector<Zub::CCANMsg> sent = server.takeSent();
        if (s.answer == "-") {
            EXPECT_TRUE(sent.empty()) << "step " << step << ": " << (sent.empty() ? "" : hexText(sent[0]));
        } else {
            // Has to stop the test on failure, because sent[0] is read next.
            ASSERT_EQ(sent.size(), 1u) << "step " << step;
            EXPECT_EQ(sent[0].getID(), 0x585u);
            // The expected text goes through a real frame and hexText as well, so both sides are
            // formatted the same way and differ just where the bytes do.
            EXPECT_EQ(hexText(sent[0]), hexText([&] {
                          Zub::CCANMsg expected(0x585, 8);
                          const auto bytes = hexBytes(s.answer);
                          for (std::size_t i = 0; i < bytes.size(); ++i)
                              expected[static_cast<unsigned char>(i)] = bytes[i];
                          return expected;
                      }()))
                << "step " << step;
        }
        ++step;
    }
    // Holds for the whole table: a dialogue that opens a block download must also finish or abort
    // it before its last step ends.
    EXPECT_EQ(server.blockTransferHandler()->state(), Zub::BLOCK_IDLE);
}

INSTANTIATE_TEST_SUITE_P(Frames, SdoExchangeTest, ::testing::ValuesIn(kExchanges),
                         [](const ::testing::TestParamInfo<Exchange>& info) { return info.param.name; });

TEST(SDOServerTest, StoredValues)
{
    CRecordingSdoServer server;
    // The data arrives low byte first: 34 12 is stored as 1234h.
    server.receive(hexBytes("2B 00 20 00 34 12 00 00"));
    EXPECT_EQ(server.u16, 0x1234);
    server.receive(hexBytes("2B 03 20 00 61 62 00 00"));
    // Compares the full 16 bytes of the entry, not the text up to the first zero, so the padding
    // is checked too.
    EXPECT_EQ(std::string(server.text, sizeof(server.text)), std::string("ab") + std::string(14, '\0'));

    // Without this fill, zeros left over from the previous write would look the same as zeros
    // written by this one.
    std::memset(server.text, 'x', sizeof(server.text));
    // The last frame's 19h is the toggle bit 10h, four unused bytes 4 << 1 = 08h and the last flag
    // 01h, so 7 + 3 bytes arrive, as announced by 0Ah.
    for (const char* frame : {"21 03 20 00 0A 00 00 00", "00 30 31 32 33 34 35 36", "19 37 38 39 00 00 00 00"})
        server.receive(hexBytes(frame));
    EXPECT_EQ(std::string(server.text, sizeof(server.text)), std::string("0123456789") + std::string(6, '\0'))
        << "a short string is zero-filled";

    // Refused transfers store nothing.
    server.u64 = 7;
    // The start gives no size, so the shortage shows at the last segment: 05h marks two bytes
    // unused, leaving five for an eight-byte entry.
    for (const char* frame : {"20 04 20 00 00 00 00 00", "05 01 02 03 04 05 00 00"})
        server.receive(hexBytes(frame));
    EXPECT_EQ(server.u64, 7u);
    // A value other than the refused 82h, so a write that slipped past the hook would be seen.
    server.guardedValue = 3;
    server.receive(hexBytes("2F 09 20 00 82 00 00 00"));
    EXPECT_EQ(server.guardedValue, 3);
}

namespace {

// A block download of bytes to the given entry; the answers it got.
std::vector<std::string> blockDownload(CRecordingSdoServer& server, unsigned short index,
                                       const std::vector<std::uint8_t>& data, bool indicateSize, int crcDelta = 0)
{
    std::vector<std::string> answers;
    // Collects the answers straight after each frame, which keeps them in the order in which the
    // server gave them.
    auto send = [&](const std::vector<std::uint8_t>& frame) {
        server.receive(frame);
        for (const auto& sent : server.takeSent())
            answers.push_back(hexText(sent));
    };
    const auto size = static_cast<std::uint32_t>(data.size());
    // C6h announces size and CRC, C4h the CRC alone. The size is sent in three bytes with the
    // fourth fixed at 0, so data must stay below 16 MiB.
    send({static_cast<std::uint8_t>(indicateSize ? 0xC6 : 0xC4), static_cast<std::uint8_t>(index & 0xFF),
          static_cast<std::uint8_t>(index >> 8), 0, static_cast<std::uint8_t>(indicateSize ? size : 0),
          static_cast<std::uint8_t>(indicateSize ? size >> 8 : 0), static_cast<std::uint8_t>(indicateSize ? size >> 16 : 0),
          0});
    std::size_t offset = 0;
    std::uint8_t sequence = 1;
    // Kept outside the loop because the end request needs the value left by the last segment.
    std::uint8_t filler = 0;
    // Does not look at the acknowledgements: the client goes straight on as if each segment had
    // been taken. Losses and repeats need scriptedBlockDownload instead.
    while (offset < data.size()) {
        const std::size_t count = std::min<std::size_t>(7, data.size() - offset);
        const bool last = offset + count >= data.size();
        std::vector<std::uint8_t> frame(8, 0);
        frame[0] = static_cast<std::uint8_t>((last ? 0x80 : 0) | sequence);
        std::copy(data.begin() + offset, data.begin() + offset + count, frame.begin() + 1);
        send(frame);
        offset += count;
        filler = static_cast<std::uint8_t>(7 - count);
        // Numbers run from 1 to 127 and start again at 1, which matches the 7Fh segments per block
        // in the server's answers. 0 is left out, since 80h would then read as an abort.
        sequence = sequence == 127 ? 1 : static_cast<std::uint8_t>(sequence + 1);
    }
    // Computed over the data without the padding of the last segment. A crcDelta other than 0 is
    // added afterwards and spoils the checksum on purpose.
    const std::uint16_t crc = static_cast<std::uint16_t>(
        Zub::simpleCRC16(data.data(), static_cast<int>(data.size()), 0x11021u) + crcDelta);
    // For ten bytes the last segment carries 3 and leaves 4 unused, so the command is C1h | 4 << 2
    // = D1h.
    send({static_cast<std::uint8_t>(0xC1 | (filler << 2)), static_cast<std::uint8_t>(crc & 0xFF),
          static_cast<std::uint8_t>(crc >> 8), 0, 0, 0, 0, 0});
    return answers;
}

} // namespace

TEST(SDOServerTest, BlockDownloadOfTenBytesWithSize)
{
    CRecordingSdoServer server;
    const std::vector<std::uint8_t> data = hexBytes("30 31 32 33 34 35 36 37 38 39");
    const auto answers = blockDownload(server, 0x2003, data, true);
    // The ten bytes need two segments, hence one acknowledgement naming segment 2, between the
    // answers to the initiate and end requests.
    EXPECT_EQ(answers, (std::vector<std::string>{"A4 03 20 00 7F 00 00 00", "A2 02 7F 00 00 00 00 00",
                                                 "A1 00 00 00 00 00 00 00"}));
    EXPECT_EQ(std::string(server.text, sizeof(server.text)), std::string("0123456789") + std::string(6, '\0'));
}

TEST(SDOServerTest, BlockDownloadWithoutSizeDropsTheFillerBytes)
{
    CRecordingSdoServer server;
    std::memset(server.text, 'x', sizeof(server.text));
    // With no size announced, the server learns the true length from the end request: two segments
    // bring 14 bytes, and 4 unused ones leave 10.
    const auto answers = blockDownload(server, 0x2003, hexBytes("30 31 32 33 34 35 36 37 38 39"), false);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), "A1 00 00 00 00 00 00 00");
    EXPECT_EQ(std::string(server.text, sizeof(server.text)), std::string("0123456789") + std::string(6, '\0'));
}

TEST(SDOServerTest, BlockDownloadWithCrcErrorStoresNothing)
{
    CRecordingSdoServer server;
    std::memset(server.text, 'x', sizeof(server.text));
    // The last argument shifts the CRC by one. The abort then carries 05040004h, and the x fill
    // must survive in all 16 bytes, so the entry may not be written before the CRC has been
    // checked.
    const auto answers = blockDownload(server, 0x2003, hexBytes("30 31 32 33 34 35 36 37 38 39"), true, 1);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), "80 03 20 00 04 00 04 05");
    EXPECT_EQ(std::string(server.text, sizeof(server.text)), std::string(16, 'x'));
}

TEST(SDOServerTest, LargeBlockDownloadIntoADomainAcknowledgesEachBlock)
{
    CRecordingSdoServer server;
    std::vector<std::uint8_t> data(50000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const auto answers = blockDownload(server, 0x2005, data, true);
    // Initiate, one acknowledgement per 127 segments and the last, the end.
    const std::size_t segments = (data.size() + 6) / 7;
    // 50000 bytes make 7143 segments, which is 56 full blocks of 127 and a rest of 31, so 1 + 56 +
    // 1 + 1 = 59 answers. The sum holds because there is a rest; with a multiple of 127 the last
    // full block would be counted twice.
    EXPECT_EQ(answers.size(), 1 + segments / 127 + 1 + 1);
    EXPECT_EQ(answers.back(), "A1 00 00 00 00 00 00 00");
    EXPECT_EQ(server.domain.received, data);
}

namespace {

// One frame of a scripted block download: its sequence number, the 7-byte
// chunk of the data it carries and whether it is flagged as the last.
struct Segment
{
    std::uint8_t sequence;
    // Independent of the sequence number, so a chunk can be sent again under a new number after a
    // loss.
    std::size_t chunk;
    bool last;
};

// A block download into the domain 2005h with the given initiate command
// (C6h: size and CRC, C2h: size only, C0h: neither) and end-request CRC;
// the answers it got.
std::vector<std::string> scriptedBlockDownload(CRecordingSdoServer& server, std::uint8_t initiate,
                                               const std::vector<std::uint8_t>& data,
                                               const std::vector<Segment>& segments, std::uint16_t crc)
{
    std::vector<std::string> answers;
    auto send = [&](const std::vector<std::uint8_t>& frame) {
        server.receive(frame);
        for (const auto& sent : server.takeSent())
            answers.push_back(hexText(sent));
    };
    const auto size = static_cast<std::uint32_t>(data.size());
    // Bit 1 of the initiate command says whether a size follows. Two bytes of it are sent, so data
    // must stay below 64 KiB.
    const bool sized = (initiate & 0x02) != 0;
    send({initiate, 0x05, 0x20, 0, static_cast<std::uint8_t>(sized ? size : 0),
          static_cast<std::uint8_t>(sized ? size >> 8 : 0), 0, 0});
    for (const Segment& segment : segments) {
        std::vector<std::uint8_t> frame(8, 0);
        frame[0] = static_cast<std::uint8_t>((segment.last ? 0x80 : 0) | segment.sequence);
        // Stops at the end of the data and leaves the rest of the frame 0.
        for (std::size_t i = 0; i < 7 && 7 * segment.chunk + i < data.size(); ++i)
            frame[1 + i] = data[7 * segment.chunk + i];
        send(frame);
    }
    // C1h states that no byte of the last segment is unused, so the data length must be a multiple
    // of seven, as the 28 and 14 bytes of the callers are.
    send({0xC1, static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8), 0, 0, 0, 0, 0});
    return answers;
}

// Covers the payload once and in order, however often the script repeats or drops chunks, because
// the server must count just the segments it took.
std::uint16_t blockCrc(const std::vector<std::uint8_t>& data)
{
    return Zub::simpleCRC16(data.data(), static_cast<int>(data.size()), 0x11021u);
}

} // namespace

// The server takes a segment only if its number follows the last one taken, and answers at the
// flagged segment with the number it reached. In "second lost" it takes 1, skips 3 and 4 and
// answers A2 01. The client then numbers from 1 again, starting with chunk 1; three more segments
// give A2 03, and 1 + 3 makes the four chunks. A repeated segment or one numbered 0 is skipped
// without disturbing the sequence.
TEST(SDOServerTest, BlockDownloadTakesSegmentsOnlyInSequence)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        // Just the A2 answers; those to the initiate and end requests are the same in all cases
        // and are added in the loop.
        std::vector<std::string> acknowledgements;
    };
    // Four chunks of 7 bytes; the client goes on after the acknowledged one.
    const Case cases[] = {
        {"in order", {{1, 0, false}, {2, 1, false}, {3, 2, false}, {4, 3, true}}, {"A2 04 7F 00 00 00 00 00"}},
        {"second lost",
         {{1, 0, false}, {3, 2, false}, {4, 3, true}, {1, 1, false}, {2, 2, false}, {3, 3, true}},
         {"A2 01 7F 00 00 00 00 00", "A2 03 7F 00 00 00 00 00"}},
        {"second repeated",
         {{1, 0, false}, {2, 1, false}, {2, 1, false}, {3, 2, false}, {4, 3, true}},
         {"A2 04 7F 00 00 00 00 00"}},
        {"last after a gap",
         {{1, 0, false}, {2, 1, false}, {4, 3, true}, {1, 2, false}, {2, 3, true}},
         {"A2 02 7F 00 00 00 00 00", "A2 02 7F 00 00 00 00 00"}},
        {"nothing taken", {{2, 1, false}, {4, 3, true}, {1, 0, false}, {2, 1, false}, {3, 2, false}, {4, 3, true}},
         {"A2 00 7F 00 00 00 00 00", "A2 04 7F 00 00 00 00 00"}},
        {"sequence number 0", {{0, 0, false}, {1, 0, false}, {2, 1, false}, {3, 2, false}, {4, 3, true}},
         {"A2 04 7F 00 00 00 00 00"}},
    };
    std::vector<std::uint8_t> data(28);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(0x40 + i);
    // With size and CRC, and with neither: out-of-sequence bytes never count.
    for (const std::uint8_t initiate : {std::uint8_t{0xC6}, std::uint8_t{0xC0}}) {
        for (const Case& c : cases) {
            // A new server for each run, because the domain's received bytes are compared as a
            // whole.
            CRecordingSdoServer server;
            std::vector<std::string> expected{"A4 05 20 00 7F 00 00 00"};
            expected.insert(expected.end(), c.acknowledgements.begin(), c.acknowledgements.end());
            expected.push_back("A1 00 00 00 00 00 00 00");
            EXPECT_EQ(scriptedBlockDownload(server, initiate, data, c.segments, blockCrc(data)), expected)
                << c.name << ", initiate " << std::hex << int(initiate);
            EXPECT_EQ(server.domain.received, data) << c.name << ", initiate " << std::hex << int(initiate);
        }
    }
}

TEST(SDOServerTest, BlockDownloadCrcCountsOnlyWhenTheClientAnnouncedIt)
{
    // Fourteen bytes fill two segments exactly, as the fixed end command of the script requires.
    const std::vector<std::uint8_t> data = hexBytes("30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D");
    const std::vector<Segment> segments{{1, 0, false}, {2, 1, true}};
    struct Case
    {
        const char* name;
        std::uint8_t initiate;
        // Sent in the end request even if the initiate command did not announce a CRC, so the
        // first case can show that a wrong value is then ignored.
        std::uint16_t crc;
        const char* end;
        bool stored;
    };
    const Case cases[] = {
        {"size, no CRC, a CRC that does not match", 0xC2, 0x1234, "A1 00 00 00 00 00 00 00", true},
        {"neither size nor CRC", 0xC0, 0, "A1 00 00 00 00 00 00 00", true},
        {"CRC announced and matching", 0xC6, blockCrc(data), "A1 00 00 00 00 00 00 00", true},
        {"CRC announced, not matching", 0xC6, static_cast<std::uint16_t>(blockCrc(data) ^ 1),
         "80 05 20 00 04 00 04 05", false},
    };
    for (const Case& c : cases) {
        CRecordingSdoServer server;
        const auto answers = scriptedBlockDownload(server, c.initiate, data, segments, c.crc);
        // Initiate, one acknowledgement and end. Must stop the test on failure, because the
        // answers are indexed below.
        ASSERT_EQ(answers.size(), 3u) << c.name;
        // The server announces its own CRC support in every case.
        EXPECT_EQ(answers[0], "A4 05 20 00 7F 00 00 00") << c.name;
        EXPECT_EQ(answers[2], c.end) << c.name;
        // After a CRC mismatch the domain must have received nothing at all, not merely a part of
        // the data.
        EXPECT_EQ(server.domain.received, c.stored ? data : std::vector<std::uint8_t>()) << c.name;
    }
}

namespace {

// The block time-out counts from the last frame handed in, on a
// millisecond clock: the abort comes no sooner than the time-out after that
// frame, less the part of a millisecond the clock drops. A stall can only
// make it later.
void expectAbortNoSoonerThan(std::chrono::steady_clock::time_point lastFrame,
                             std::chrono::steady_clock::time_point abort, unsigned int timeoutMs)
{
    using namespace std::chrono;
    // For a time-out of 150 ms the limit is 149000 microseconds. timeoutMs must be at least 1,
    // since the subtraction is unsigned and would wrap at 0.
    EXPECT_GE(duration_cast<microseconds>(abort - lastFrame).count(), (timeoutMs - 1) * 1000LL)
        << "the abort came early";
}

} // namespace

TEST(SDOServerTest, BlockDownloadTimesOutOnce)
{
    CRecordingSdoServer server;
    server.setBlockTransferTimeout(150);
    // Read before the frame is handed in, so the measured span can be longer than the server's own
    // but not shorter, and the lower limit cannot fail because of a delay here.
    const auto initiated = std::chrono::steady_clock::now();
    server.receive(hexBytes("C6 03 20 00 0A 00 00 00"));
    // The answer and, however late this thread looks, the time-out's abort.
    ASSERT_TRUE(OrxTest::waitFor([&] { return server.sentCount() >= 2; }));
    // Entry 0 is the answer to the initiate request and entry 1 the abort. The time has to be read
    // before takeSent() empties the recorder.
    expectAbortNoSoonerThan(initiated, server.sentAt(1), 150);
    const auto sent = server.takeSent();
    // Exactly two frames: the time-out may add a single abort and no more.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(hexText(sent[0]), "A4 03 20 00 7F 00 00 00");
    EXPECT_EQ(hexText(sent[1]), "80 03 20 00 00 00 04 05");
    EXPECT_EQ(server.blockTransferHandler()->state(), Zub::BLOCK_IDLE);
    // A later segment belongs to no transfer.
    server.receive(hexBytes("00 30 31 32 33 34 35 36"));
    // With the block transfer gone, the frame is treated as an ordinary download segment and
    // refused with 08000000h for the last addressed entry.
    EXPECT_EQ(hexText(server.takeSent().at(0)), "80 03 20 00 00 00 00 08");
}

// Each segment moves the time-out on: a sub-block that takes longer than
// the time-out in all, its segments coming closer together, is not aborted;
// a stop after the last of them is, one time-out after it.
TEST(SDOServerTest, BlockDownloadTimeOutCountsFromTheLastSegment)
{
    // Segments 150 ms apart against a time-out of 1000 ms. The server takes
    // a frame in while receive() runs, so two of them lie no further apart
    // than from the call of the one to the return of the other: only a stall
    // of this process that parts them by nearly the time-out can make a
    // segment late, and then this run cannot show the time-out moving on.
    using Clock = std::chrono::steady_clock;
    constexpr unsigned int kTimeoutMs = 1000;
    CRecordingSdoServer server;
    server.setBlockTransferTimeout(kTimeoutMs);
    Clock::time_point handing = Clock::now();
    server.receive(hexBytes("C6 05 20 00 46 00 00 00")); // 70 bytes to the domain: ten segments
    // Also removes the initiate answer, so that from here on a recorded frame means an abort.
    ASSERT_EQ(server.takeSent().size(), 1u);
    const auto start = Clock::now();
    Clock::duration longestApart = Clock::duration::zero();
    // Sends nine of the ten segments and flags none as last, so the transfer stays open and no
    // acknowledgement is due.
    for (int seq = 1; seq <= 9; ++seq) {
        // Paces the client: a segment every 150 ms, 1350 ms in all.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<std::uint8_t> segment(8, 0x30);
        segment[0] = static_cast<std::uint8_t>(seq);
        const Clock::time_point handingBefore = handing;
        handing = Clock::now();
        server.receive(segment);
        // Measures from before the previous frame's call to after this one's return, an upper
        // bound for the gap the server can have seen.
        longestApart = std::max(longestApart, Clock::now() - handingBefore);
    }
    const auto spanned = Clock::now() - start;
    // If the segments had not outlasted the time-out in total, the absence of an abort would prove
    // nothing.
    ASSERT_GT(spanned, std::chrono::milliseconds(kTimeoutMs));
    // The stack's millisecond clock drops up to a millisecond of each frame's time.
    if (longestApart >= std::chrono::milliseconds(kTimeoutMs - 1)) {
        GTEST_SKIP() << "a stall parted two frames by "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(longestApart).count()
                     << " ms: whether the time-out moved on goes unchecked in this run";
    }
    // Still going (the handler's state is not read here: the time-out's
    // alarm may be changing it by now).
    EXPECT_EQ(server.sentCount(), 0u);
    ASSERT_TRUE(OrxTest::waitFor([&] { return server.sentCount() > 0; }));
    // handing now holds the moment just before the ninth segment was passed in, the frame from
    // which the time-out must count.
    expectAbortNoSoonerThan(handing, server.sentAt(0), kTimeoutMs);
    EXPECT_EQ(hexText(server.takeSent().at(0)), "80 05 20 00 00 00 04 05");
}

TEST(SDOServerTest, FinishedBlockDownloadLeavesNoTimeout)
{
    // Long enough that no stall of this process within the transfer
    // outlasts it.
    CRecordingSdoServer server;
    server.setBlockTransferTimeout(500);
    // Takes out its own answers as it goes, so the recorder is empty when the wait begins and a
    // frame found there can only be a late abort.
    blockDownload(server, 0x2003, hexBytes("30 31 32"), true);
    // Twice the time-out plus the timer's tick without an abort.
    EXPECT_FALSE(OrxTest::waitFor([&] { return server.sentCount() > 0; }, std::chrono::milliseconds(1200)));
}

TEST(SDOServerTest, ServerWithoutDictionaryAnswersMissingObject)
{
    // Connects no object dictionary and overrides just the sending side, keeping a copy of each
    // outgoing frame. Returning 0 lets the server go on as after a normal write.
    class CBareServer : public Zub::CSDOServer
    {
    public:
        CBareServer() : Zub::CSDOServer(0x601u, 0x581u) {}
        int writeCANMsg(const Zub::CCANMsg& frame) override { sent.push_back(frame); return 0; }
        std::vector<Zub::CCANMsg> sent;
    } server;
    // An upload request for index 1000h, subindex 0. The answer is looked for directly after
    // processRxMsg(), so it must be sent within that call.
    Zub::CCANMsg request(0x601, 8);
    request[0] = 0x40;
    request[1] = 0x00;
    request[2] = 0x10;
    server.processRxMsg(request);
    ASSERT_EQ(server.sent.size(), 1u);
    EXPECT_EQ(server.sent[0].getID(), 0x581u);
    // The abort repeats the requested index and carries 06020000h, the same code as for an index
    // missing from an existing dictionary.
    EXPECT_EQ(hexText(server.sent[0]), "80 00 10 00 00 00 02 06");
}
