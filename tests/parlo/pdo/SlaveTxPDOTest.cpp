// Transmit PDOs of a local node, frame by frame in the test's thread: the
// mapping and its frame, sending on entry into operational and on change,
// inhibit time and event timer on a stepped clock, the optional checker,
// and a failed send that goes again in the next cycle.
#include "parlo/pdo/PDOChecker.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "tests/parlo/pdo/PdoTestNode.h"
#include "tests/support/parlo/FrameText.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace SlaveTxPDOTests {

using namespace Zub;
using ParloTest::CPdoTestNode;
using ParloTest::frameTexts;
using ParloTest::sdoWrite;

namespace {

constexpr unsigned char NODE = 5;
// 0x180 + NODE, the default identifier of the first transmit PDO.
constexpr unsigned int TPDO1 = 0x185;

class SlaveTxPDOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pdo = node.TxPDO(0);
        ASSERT_NE(pdo, nullptr);
        // Time moves only when a test sets it, so inhibit time and event timer can be checked to
        // the exact cycle.
        pdo->setClock([this] { return now.load(); });
    }

    // Maps 6000h sub 1 (1 byte) and 6401h sub 1 (2 bytes), boots and starts.
    void mapInputsAndStart()
    {
        ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6000, 1)), 0);
        ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6401, 1)), 0);
        node.bootToPreOperational();
        // Entering operational sends the mapped data at once, at clock value 1000. Tests that call
        // this helper therefore begin with one frame already written.
        node.applyNmt(0x01);
        ASSERT_EQ(node.getNmtState(), 5);
    }

    // One cycle at the given time.
    void cycleAt(std::uint64_t ms)
    {
        // The clock is set first, because process() judges its deadlines by it.
        now = ms;
        pdo->process();
    }

    // Covers every attempt on this identifier, including those for which the node returned an
    // error.
    std::vector<std::string> sent() { return frameTexts(node.written(TPDO1)); }

    CPdoTestNode node{NODE};
    CSlaveTxPDO* pdo = nullptr;
    std::atomic<std::uint64_t> now{1000};
};

// Gives a preset answer to the question whether data changed, and records how it was asked and how
// often it was told of a send.
class CScriptedChecker : public IPDOChecker
{
public:
    int checkMappedData(CLocalObjDicEntry* const*, unsigned char count) override
    {
        askedWith = count;
        return answer;
    }
    void mappedDataSent(CLocalObjDicEntry* const*, unsigned char) override { ++told; }
    int answer = DATA_UNCHANGED;
    unsigned char askedWith = 0;
    int told = 0;
};

} // namespace

TEST(SlaveTxPDODefaults, IdentifiersAndFieldsOfEachNumber)
{
    CPdoTestNode node(NODE);
    for (unsigned char n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        CSlaveTxPDO* tx = node.TxPDO(n);
        ASSERT_NE(tx, nullptr);
        // For n = 3 this is 0x180 + 0x300 + 5 = 0x485.
        EXPECT_EQ(tx->COBID(), 0x180u + 0x100u * n + NODE);
        EXPECT_EQ(tx->frame().getID(), 0x180u + 0x100u * n + NODE);
        EXPECT_EQ(tx->number(), n);
        EXPECT_EQ(tx->transmissionType(), 254);
        EXPECT_EQ(tx->inhibitTime_100us(), 0);
        EXPECT_EQ(tx->eventTimer(), 0);
        EXPECT_TRUE(tx->isValid());
        EXPECT_TRUE(tx->isRtrAllowed());
        EXPECT_FALSE(tx->isExtId());
        EXPECT_TRUE(tx->isMappingDisabled());
        EXPECT_EQ(tx->objDicIndexCommParam(), 0x1800 + n);
        EXPECT_EQ(tx->objDicIndexMapping(), 0x1A00 + n);
    }
}

TEST(SlaveTxPDODefaults, CobIdBitsAndTheFrameIdentifier)
{
    CPdoTestNode node(NODE);
    CSlaveTxPDO* tx = node.TxPDO(1);
    tx->setValid(false);
    tx->setRtrAllowed(false);
    // 0x285 with bit 31 for invalid and bit 30 for no RTR. Both setters leave the identifier
    // alone.
    EXPECT_EQ(tx->COBID(), 0xC0000285u);
    EXPECT_FALSE(tx->isValid());
    EXPECT_FALSE(tx->isRtrAllowed());
    // setCOBID() replaces the whole value. Bit 29 turns the frame into an extended one, and the
    // next call without that bit turns it back.
    tx->setCOBID(0x20012345u);
    EXPECT_TRUE(tx->isExtId());
    EXPECT_EQ(tx->frame().getID(), 0x12345u);
    EXPECT_TRUE(tx->frame().isExtended());
    tx->setCOBID(0x3A1u);
    EXPECT_EQ(tx->frame().getID(), 0x3A1u);
    EXPECT_FALSE(tx->frame().isExtended());
}

TEST_F(SlaveTxPDOTest, ProgrammaticMappingLimits)
{
    EXPECT_EQ(pdo->mapObjDicEntry(nullptr), -22);
    EXPECT_EQ(pdo->mapProcessData(CObjDicIndex(0x2201, 0)), -22) << "10 bytes do not fit a frame";
    EXPECT_EQ(pdo->mapProcessData(CObjDicIndex(0x6FFF, 1)), -22) << "no such entry";
    // The same entry may be mapped repeatedly. Eight of one byte each reach the limit of entries
    // and of frame bytes together.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6000, 1)), 0);
    // A ninth entry answers -105, unlike the -22 for a null, missing or oversized entry, and
    // leaves the eight in place.
    EXPECT_EQ(pdo->mapProcessData(CObjDicIndex(0x6000, 1)), -105);
    EXPECT_EQ(pdo->mappedObjectCount(), 8);
    // 6000h, sub-index 01, and 08 for its 8 bits.
    EXPECT_EQ(pdo->mappingValue(0), 0x60000108u);
}

TEST_F(SlaveTxPDOTest, ThreeByteFrameSentOnEntryIntoOperationalThenOnlyOnChange)
{
    // Set before the start so that the first frame already carries them: 5A, then 0x1234 low byte
    // first as 34 12.
    node.setValue(node.digitalIn, std::uint8_t(0x5A));
    node.setValue(node.analogIn, std::uint16_t(0x1234));
    mapInputsAndStart();
    EXPECT_EQ(pdo->frame().getDataLen(), 3);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#5A 34 12"}));

    cycleAt(1010);
    cycleAt(1020);
    EXPECT_EQ(sent().size(), 1u) << "unchanged data are not sent again";

    node.setValue(node.analogIn, std::uint16_t(0xBEEF));
    // The first cycle after the change sends the whole frame, with the unchanged 5A in it. The
    // second finds nothing new.
    cycleAt(1030);
    cycleAt(1040);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#5A 34 12", "185#5A EF BE"}));
}

TEST_F(SlaveTxPDOTest, NothingWhileInvalidUnmappedOrNotOperational)
{
    // Not mapped: not even the entry into operational sends.
    node.bootToPreOperational();
    node.applyNmt(0x01);
    cycleAt(1010);
    EXPECT_TRUE(sent().empty());

    // Mapped, but pre-operational.
    node.applyNmt(0x80);
    ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6000, 1)), 0);
    // init() resolves the mapping, which was made after the boot; without it the missing frame
    // would prove nothing about the state.
    ASSERT_EQ(pdo->init(), 0);
    node.setValue(node.digitalIn, std::uint8_t(1));
    cycleAt(1020);
    EXPECT_TRUE(sent().empty());

    // Operational but invalid: neither the cycle nor an event-driven send.
    pdo->setValid(false);
    node.applyNmt(0x01);
    cycleAt(1030);
    // Sending nothing because the PDO is invalid is no error, so the result is 0 even with
    // SEND_ALWAYS.
    EXPECT_EQ(pdo->sendEventDrivenPDO(CSlaveTxPDO::SEND_ALWAYS), 0);
    EXPECT_TRUE(sent().empty());

    pdo->setValid(true);
    // No new start command is needed: the next cycle of the valid PDO sends the data that had been
    // held back.
    cycleAt(1040);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#01"}));
}

TEST_F(SlaveTxPDOTest, InhibitTimeSpacesSendsOfAValueChangingEveryCycle)
{
    // 1000 * 100 us.
    pdo->setInhibitTime_100us(1000); // 100 ms
    mapInputsAndStart();             // sent at 1000
    std::vector<std::uint64_t> sendTimes;
    // Counts the frame of the start, so that only later sends get into sendTimes.
    std::size_t seen = node.written(TPDO1).size();
    for (std::uint64_t t = 1010; t <= 1300; t += 10) {
        // The value differs in every cycle, which leaves the inhibit time as the only thing
        // holding a send back.
        node.setValue(node.digitalIn, static_cast<std::uint8_t>(t / 10));
        cycleAt(t);
        if (node.written(TPDO1).size() != seen) {
            seen = node.written(TPDO1).size();
            sendTimes.push_back(t);
        }
    }
    // A send is allowed again exactly when the 100 ms are over: 1000 + 100, then 100 after each
    // send.
    EXPECT_EQ(sendTimes, (std::vector<std::uint64_t>{1100, 1200, 1300}));
    // At 1300 the value is 1300 / 10 = 130 = 0x82. Values that came and went during the inhibit
    // time are not sent later.
    EXPECT_EQ(frameTexts(node.written(TPDO1)).back(), "185#82 00 00") << "the value of that cycle";
}

TEST_F(SlaveTxPDOTest, EventTimerRepeatsUnchangedData)
{
    // In milliseconds, unlike the inhibit time.
    pdo->setEventTimer(500);
    node.setValue(node.digitalIn, std::uint8_t(7));
    mapInputsAndStart(); // sent at 1000
    std::vector<std::uint64_t> sendTimes;
    std::size_t seen = 1;
    for (std::uint64_t t = 1010; t <= 2200; t += 10) {
        cycleAt(t);
        if (node.written(TPDO1).size() != seen) {
            seen = node.written(TPDO1).size();
            sendTimes.push_back(t);
        }
    }
    // Each send restarts the timer: 1000 + 500, then 1500 + 500. The next would be due at 2500,
    // after the loop has ended.
    EXPECT_EQ(sendTimes, (std::vector<std::uint64_t>{1500, 2000}));
    for (const auto& text : sent())
        EXPECT_EQ(text, "185#07 00 00");
}

TEST_F(SlaveTxPDOTest, FailedSendGoesAgainInTheNextCycle)
{
    mapInputsAndStart();
    // The node reports an error for each send from here on, but still records the frame, so failed
    // attempts appear in sent().
    node.sendResult = -770;
    node.setValue(node.digitalIn, std::uint8_t(0x42));
    cycleAt(1010);
    cycleAt(1020);
    node.sendResult = 0;
    // The value has not changed since 1010. It goes out because a failed attempt does not count as
    // having sent it; after this success 1040 stays quiet.
    cycleAt(1030);
    cycleAt(1040);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#00 00 00", "185#42 00 00", "185#42 00 00", "185#42 00 00"}))
        << "two failed attempts, one that went out, then nothing new";
}

TEST_F(SlaveTxPDOTest, FailedSendKeepsTheInhibitDeadline)
{
    // 500 * 100 us.
    pdo->setInhibitTime_100us(500); // 50 ms
    mapInputsAndStart();            // sent at 1000, inhibited until 1050
    node.sendResult = -5;
    node.setValue(node.digitalIn, std::uint8_t(1));
    // The time since the send at 1000 is exactly 50 ms, so an attempt is made.
    cycleAt(1050); // fails
    node.sendResult = 0;
    // Had the failure started a new inhibit time, this cycle would have been blocked until 1100.
    // The success starts one that ends at 1060 + 50 = 1110.
    cycleAt(1060); // retried at once: the failure set no new deadline
    cycleAt(1070); // inhibited until 1110 now
    node.setValue(node.digitalIn, std::uint8_t(2));
    // Still inhibited although the value is new; the cycle at 1110 sends it.
    cycleAt(1100);
    cycleAt(1110);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#00 00 00", "185#01 00 00", "185#01 00 00", "185#02 00 00"}));
}

TEST_F(SlaveTxPDOTest, CheckerDecidesWhatCountsAsChanged)
{
    CScriptedChecker checker;
    // Registered before the start, so the send on entry into operational is reported to it as
    // well.
    pdo->registerSendMappingEntryListener(&checker);
    mapInputsAndStart();
    EXPECT_EQ(checker.told, 1) << "told after the send on entry into operational";

    checker.answer = IPDOChecker::DATA_CHANGED;
    cycleAt(1010);
    EXPECT_EQ(sent().size(), 2u) << "sent although nothing changed";
    // The checker is given the number of mapped entries, not the number of bytes, which would be
    // 3.
    EXPECT_EQ(checker.askedWith, 2);

    checker.answer = IPDOChecker::DATA_UNCHANGED;
    node.setValue(node.digitalIn, std::uint8_t(9));
    cycleAt(1020);
    EXPECT_EQ(sent().size(), 2u) << "not sent although the value changed";

    // COMPARE_DATA hands the decision back to the PDO's own comparison. The 9 held back at 1020
    // differs from the 0 last sent and goes out at 1030; at 1040 nothing differs.
    checker.answer = IPDOChecker::COMPARE_DATA;
    cycleAt(1030);
    cycleAt(1040);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#00 00 00", "185#00 00 00", "185#09 00 00"}));
    // One for each send: the start, 1010 and 1030. The cycle that sent nothing told it nothing.
    EXPECT_EQ(checker.told, 3);
    // The PDO keeps a pointer to a local object and outlives it, so it has to let go before the
    // test returns.
    pdo->registerSendMappingEntryListener(nullptr);
}

TEST_F(SlaveTxPDOTest, EventDrivenSendOnChangeOnly)
{
    mapInputsAndStart();
    // Nothing has changed since the start, and having nothing to send is reported as 0 too.
    EXPECT_EQ(pdo->sendEventDrivenPDO(CSlaveTxPDO::SEND_ON_CHANGE), 0);
    EXPECT_EQ(sent().size(), 1u);
    node.setValue(node.digitalIn, std::uint8_t(3));
    EXPECT_EQ(pdo->sendEventDrivenPDO(CSlaveTxPDO::SEND_ON_CHANGE), 0);
    // Repeats the data just sent; SEND_ALWAYS skips the comparison.
    EXPECT_EQ(pdo->sendEventDrivenPDO(CSlaveTxPDO::SEND_ALWAYS), 0);
    EXPECT_EQ(sent(), (std::vector<std::string>{"185#00 00 00", "185#03 00 00", "185#03 00 00"}));
    node.sendResult = -770;
    // The result of the failed send goes back to the caller unchanged.
    EXPECT_EQ(pdo->sendEventDrivenPDO(CSlaveTxPDO::SEND_ALWAYS), -770);
}

TEST_F(SlaveTxPDOTest, ResetWithAMappingOfAMissingObjectReports6000h)
{
    node.bootToPreOperational();
    // The mapping of a valid PDO cannot be written by SDO, hence bit 31 first.
    ASSERT_EQ(sdoWrite(node, 0x1800, 1, 0x80000185u, 4), 0u);
    ASSERT_EQ(sdoWrite(node, 0x1A00, 1, 0x60000108u, 4), 0u);
    // A stored mapping may name an object the node no longer has: written
    // past the SDO checks, as a restored parameter image is.
    CLocalObjDictionary& dictionary = *node.objectDictionary();
    const std::uint32_t missing = 0x6FFF0108u;
    dictionary.writeData(dictionary.findObjDicEntry(0x1A00, 2), &missing, 4);
    const std::uint8_t two = 2;
    // Raising the count last makes both entries part of the mapping, the existing 6000h and the
    // missing 6FFFh.
    dictionary.writeData(dictionary.findObjDicEntry(0x1A00, 0), &two, 1);

    node.applyNmt(0x81); // reset node: the application reset runs init()
    EXPECT_TRUE(pdo->isMappingDisabled()) << "the PDO is inactive after the failed resolution";
    EXPECT_TRUE(node.errorHandler()->isErrorActive(0x6000));
    // The error code is in the lower half and the mapping error, as a positive number, in the
    // upper half: 1036 is the -1036 that init() answers for a missing object.
    EXPECT_EQ(node.errorHandler()->recordedError(1), (1036u << 16) | 0x6000u);
}

// Stored mappings written past the SDO checks, and what init() answers.
TEST_F(SlaveTxPDOTest, InitAnswersMappingErrorsAsSdkCodes)
{
    struct Case
    {
        const char* what;
        // Values for sub 1 onwards; their number becomes sub 0.
        std::vector<std::uint32_t> mapping;
        int result;
    };
    // The valid mapping comes first with 1 + 2 + 4 = 7 bytes, so the rows after it also show that
    // an earlier mapping does not survive a failed init(). 0x0C is 12 bits, no whole number of
    // bytes, and the last row adds up to 32 + 32 + 8 = 72 bits.
    const Case cases[] = {
        {"valid", {0x60000108u, 0x64010110u, 0x64020120u}, 0},
        {"missing object", {0x60000108u, 0x6FFF0108u}, -1036},
        {"length unequal to the entry's size", {0x60000110u}, -1037},
        {"length not whole bytes", {0x6000010Cu}, -1037},
        {"not mappable into a transmit PDO", {0x62000108u}, -1037},
        {"more than 64 bits", {0x64020120u, 0x64020120u, 0x60000108u}, -1037},
    };
    CLocalObjDictionary& dictionary = *node.objectDictionary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sub-index 0 is the count, so the entry at position i goes to sub i + 1.
        for (std::size_t i = 0; i < c.mapping.size(); ++i)
            dictionary.writeData(dictionary.findObjDicEntry(0x1A00, static_cast<unsigned char>(i + 1)),
                                 &c.mapping[i], 4);
        const auto count = static_cast<std::uint8_t>(c.mapping.size());
        dictionary.writeData(dictionary.findObjDicEntry(0x1A00, 0), &count, 1);
        EXPECT_EQ(pdo->init(), c.result);
        // A single bad entry disables the whole mapping: the second row keeps nothing of its valid
        // first entry, and the frame length falls to 0.
        EXPECT_EQ(pdo->mappedObjectCount(), c.result == 0 ? count : 0);
        EXPECT_EQ(pdo->frame().getDataLen(), c.result == 0 ? 7 : 0);
    }
}

TEST_F(SlaveTxPDOTest, InitTakesARestoredCobIdIntoTheFrame)
{
    CLocalObjDictionary& dictionary = *node.objectDictionary();
    const std::uint32_t restored = 0x3A5u;
    // Changes only the stored object. The frame keeps 0x185 until init() takes the new identifier
    // over, unlike setCOBID() and an SDO write, which the frame follows at once.
    dictionary.writeData(dictionary.findObjDicEntry(0x1800, 1), &restored, 4);
    EXPECT_EQ(pdo->frame().getID(), 0x185u);
    EXPECT_EQ(pdo->init(), 0);
    EXPECT_EQ(pdo->frame().getID(), 0x3A5u);
}

} // namespace SlaveTxPDOTests
