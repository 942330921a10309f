// Receive PDOs of a local node, fed frame by frame in the test's thread:
// writes into the mapped entries with hooks and change notification, only
// while operational and valid, and never from a frame shorter than the
// mapping.
#include "parlo/pdo/SlaveRxPDO.h"
#include "tests/parlo/pdo/PdoTestNode.h"

#include <gtest/gtest.h>

using namespace Zub;
using ParloTest::CEntryChange;
using ParloTest::CPdoTestNode;
using ParloTest::pdoFrame;

namespace {

constexpr unsigned char NODE = 5;

class SlaveRxPDOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The node owns the PDO; the fixture only borrows the pointer.
        pdo = node.RxPDO(0);
        ASSERT_NE(pdo, nullptr);
    }

    // Maps 6200h sub 1 (1 byte), 6411h sub 1 (2 bytes) and 6300h sub 1
    // (4 bytes, with its write hook), boots and starts.
    void mapOutputsAndStart()
    {
        // Mapping comes before booting, because a mapping made later has no effect until init()
        // runs. The entries lie at bytes 0, 1 to 2 and 3 to 6, so a full frame has 7 bytes.
        ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6200, 1)), 0);
        ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6411, 1)), 0);
        ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6300, 1)), 0);
        node.bootToPreOperational();
        node.applyNmt(0x01);
        // 5 is the CANopen state value for operational. A failed ASSERT leaves only this helper,
        // not the test that called it.
        ASSERT_EQ(node.getNmtState(), 5);
    }

    CPdoTestNode node{NODE};
    CSlaveRxPDO* pdo = nullptr;
};

} // namespace

TEST(SlaveRxPDODefaults, IdentifiersAndFieldsOfEachNumber)
{
    CPdoTestNode node(NODE);
    for (unsigned char n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        CSlaveRxPDO* rx = node.RxPDO(n);
        ASSERT_NE(rx, nullptr);
        // For n = 2 this is 0x200 + 0x200 + 5 = 0x405.
        EXPECT_EQ(rx->COBID(), 0x200u + 0x100u * n + NODE);
        EXPECT_EQ(rx->getCanId(), 0x200u + 0x100u * n + NODE);
        EXPECT_EQ(rx->getTypId(), CCANListener::PDO);
        EXPECT_EQ(rx->transmissionType(), 254);
        // A fresh PDO is valid but has nothing mapped; the two conditions are independent.
        EXPECT_TRUE(rx->isValid());
        EXPECT_TRUE(rx->isMappingDisabled());
        EXPECT_EQ(rx->objDicIndexCommParam(), 0x1400 + n);
        EXPECT_EQ(rx->objDicIndexMapping(), 0x1600 + n);
    }
}

TEST_F(SlaveRxPDOTest, FrameWritesTheMappedEntriesAndNotifiesInMappingOrder)
{
    // Preset to the value the frame carries, so that writing it changes nothing and must not
    // notify.
    node.setValue(node.analogOut, std::uint16_t(0x1111));
    mapOutputsAndStart();
    // Values arrive low byte first: 78 56 34 12 becomes 0x12345678.
    pdo->processRxMsg(pdoFrame(0x205, {0x01, 0x11, 0x11, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(node.value(node.digitalOut), 0x01);
    EXPECT_EQ(node.value(node.analogOut), 0x1111);
    EXPECT_EQ(node.value(node.guardedOut), 0x12345678u);
    const std::vector<CEntryChange> changes = node.changes();
    ASSERT_EQ(changes.size(), 2u) << "6411h kept its value: no notification";
    // The key holds the index in the upper 16 bits and the sub-index at the bottom.
    EXPECT_EQ(changes[0].key, 0x62000001u);
    EXPECT_EQ(changes[0].oldValue, 0u);
    EXPECT_EQ(changes[0].newValue, 1u);
    EXPECT_EQ(changes[1].key, 0x63000001u);
    EXPECT_EQ(changes[1].newValue, 0x12345678u);
}

TEST_F(SlaveRxPDOTest, RefusingHookKeepsItsValueAndTheOthersAreWritten)
{
    mapOutputsAndStart();
    // The last four bytes make 0xDEADBEEF, which the write hook of 6300h refuses. The entries
    // before it are written all the same, and the refused one adds no notification.
    pdo->processRxMsg(pdoFrame(0x205, {0x02, 0x22, 0x00, 0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(node.value(node.digitalOut), 0x02);
    EXPECT_EQ(node.value(node.analogOut), 0x0022);
    EXPECT_EQ(node.value(node.guardedOut), 0u);
    EXPECT_EQ(node.changes().size(), 2u);
}

TEST_F(SlaveRxPDOTest, ShorterFrameThanTheMappingIsNotApplied)
{
    mapOutputsAndStart();
    // Six bytes would cover the first two entries and leave 6300h one short. The length is judged
    // for the mapping as a whole, so not even those two are written.
    pdo->processRxMsg(pdoFrame(0x205, {0x03, 0x33, 0x00, 0x44, 0x44, 0x44}));
    pdo->processRxMsg(pdoFrame(0x205, {}));
    EXPECT_EQ(node.value(node.digitalOut), 0);
    EXPECT_EQ(node.value(node.analogOut), 0);
    EXPECT_EQ(node.value(node.guardedOut), 0u);
    EXPECT_TRUE(node.changes().empty());

    // A longer one is: its extra byte is not part of the mapping.
    pdo->processRxMsg(pdoFrame(0x205, {0x03, 0x33, 0x00, 0x44, 0x44, 0x44, 0x44, 0x99}));
    EXPECT_EQ(node.value(node.digitalOut), 0x03);
    EXPECT_EQ(node.value(node.guardedOut), 0x44444444u);
}

TEST_F(SlaveRxPDOTest, IgnoredWhileNotOperationalOrInvalid)
{
    // Mapped before booting, so an unresolved mapping cannot be why the frames are ignored. Each
    // frame carries another value, which tells which one got through if a check fails.
    ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6200, 1)), 0);
    node.bootToPreOperational();
    pdo->processRxMsg(pdoFrame(0x205, {0x05}));
    EXPECT_EQ(node.value(node.digitalOut), 0) << "pre-operational";

    node.applyNmt(0x01);
    pdo->setValid(false);
    pdo->processRxMsg(pdoFrame(0x205, {0x06}));
    EXPECT_EQ(node.value(node.digitalOut), 0) << "invalid";

    // Valid again before the node is stopped, so that the state alone blocks the third frame.
    pdo->setValid(true);
    node.applyNmt(0x02);
    pdo->processRxMsg(pdoFrame(0x205, {0x07}));
    EXPECT_EQ(node.value(node.digitalOut), 0) << "stopped";

    node.applyNmt(0x01);
    pdo->processRxMsg(pdoFrame(0x205, {0x08}));
    EXPECT_EQ(node.value(node.digitalOut), 0x08);
}

TEST_F(SlaveRxPDOTest, MappingTakesEffectAtInit)
{
    node.bootToPreOperational();
    node.applyNmt(0x01);
    // Mapped after the boot, hence not yet resolved; the same frame is ignored before init() and
    // applied after it.
    ASSERT_EQ(pdo->mapProcessData(CObjDicIndex(0x6200, 1)), 0);
    pdo->processRxMsg(pdoFrame(0x205, {0x09}));
    EXPECT_EQ(node.value(node.digitalOut), 0) << "not resolved yet";
    ASSERT_EQ(pdo->init(), 0);
    pdo->processRxMsg(pdoFrame(0x205, {0x09}));
    EXPECT_EQ(node.value(node.digitalOut), 0x09);
}

TEST_F(SlaveRxPDOTest, ListenerFollowsTheCobId)
{
    pdo->setCOBID(0x80000321u);
    EXPECT_EQ(pdo->getCanId(), 0x321u);
    // Bit 29 marks a 29-bit identifier, which is why 0x1234 may exceed the 11-bit range.
    pdo->setCOBID(0x20001234u);
    EXPECT_EQ(pdo->getCanId(), 0x1234u);
    EXPECT_TRUE(pdo->isExtId());
    // An SDO write moves it only at the next init().
    pdo->setCOBID(0x80000205u);
    node.bootToPreOperational();
    // A new identifier is accepted because the PDO is invalid (bit 31) and the node
    // pre-operational. The object holds 0x333 from now on, while the listener stays at 0x205 until
    // init().
    ASSERT_EQ(ParloTest::sdoWrite(node, 0x1400, 1, 0x80000333u, 4), 0u);
    EXPECT_EQ(pdo->getCanId(), 0x205u);
    EXPECT_EQ(pdo->init(), 0);
    EXPECT_EQ(pdo->getCanId(), 0x333u);
}
