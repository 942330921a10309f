/*
 * Drives CPDOConfig against simulated nodes and compares the SDO requests they received, in order,
 * with transcripts such as "W 1400/01 C000020A" for a write to 1400h sub 1. The current node id
 * selects the node that is addressed, and the future one goes into the default COB-ID. Bit 31 of a
 * COB-ID marks the PDO invalid: the mapping is changed between a write that sets this bit and a
 * last write that restores the COB-ID, so a failure in between leaves the PDO switched off.
 */
#include "parlo/bus/CANopenBus.h"
#include "parlo/pdo/PDOConfig.h"
#include "parlo/pdo/PdoList.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/pdo/SdoTranscript.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "zub/ErrorCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ParloTest::sdoTranscript;
using Zub::CCobId;
using Zub::CObjDicIndex;
using Zub::CPDOConfig;
using Zub::IPDO;
using Strings = std::vector<std::string>;

// Nodes 3 and 16 on the simulated bus.
class PDOConfigTest : public ::testing::Test
{
protected:
    PDOConfigTest() : net({3, 16}) {}
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        // No case here waits for a silent peer: a generous time-out keeps a
        // loaded machine from ending a transfer the peer still answers.
        net.master().setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, 5000);
    }
    void TearDown() override { net.close(); }

    ParloTest::CTestSdoServer& node3() { return net.peer(0); }
    ParloTest::CTestSdoServer& node16() { return net.peer(1); }
    CPDOConfig config(IPDO::ePdoType type, unsigned char number, unsigned char current, unsigned char future)
    {
        CPDOConfig c(&net.master(), type, number);
        c.setNodeId(current, future);
        return c;
    }
    // Clears the peer's record after reading it, so each check sees just the requests since the
    // one before.
    Strings requests(ParloTest::CTestSdoServer& peer)
    {
        Strings out = sdoTranscript(peer.requests());
        peer.clearFrames();
        return out;
    }

    ParloTest::CPeerNetwork net;
    ParloTest::CDiagCapture log;
};

TEST_F(PDOConfigTest, ReadsTheCobIdOfTheCurrentNode)
{
    node3().setU32(0x1801, 1, 0x40000283);
    CPDOConfig c = config(IPDO::TX_PDO, 1, 3, 10);
    EXPECT_EQ(3, c.currentNodeId());
    EXPECT_EQ(10, c.futureNodeId());
    CCobId cobId;
    EXPECT_EQ(0, c.readCOBID(cobId));
    EXPECT_EQ(0x40000283u, cobId.getValue());
    // readCOBID() fills the caller's object only; initCOBIDFromDevice() reads again and stores the
    // value, hence the two identical requests.
    EXPECT_EQ(0u, c.COBID().getValue());
    EXPECT_EQ(0, c.initCOBIDFromDevice());
    EXPECT_EQ(0x40000283u, c.COBID().getValue());
    EXPECT_EQ((Strings{"R 1801/01", "R 1801/01"}), requests(node3()));
    EXPECT_TRUE(node16().requests().empty());

    c.setLogicalDevice(1);
    c.setPDONum(2);
    // 1800h + 40h for logical device 1 + 2 for the PDO number; the mapping object has the same
    // offset from 1A00h.
    EXPECT_EQ(0x1842, c.objDicIndexCommParam());
    EXPECT_EQ(0x1A42, c.objDicIndexMapping());
}

TEST_F(PDOConfigTest, DefaultCobIdIsThatOfTheFutureNodeId)
{
    node3().setU32(0x1400, 1, 0xC0000203);
    CPDOConfig c = config(IPDO::RX_PDO, 0, 3, 10);
    ASSERT_EQ(0, c.initCOBIDFromDevice());
    EXPECT_EQ(0, c.writeDefaultCOBID());
    // 200h + future id 10 is 20Ah, and bits 31 and 30 are kept from the value read before. The
    // request still goes to node 3, the current id.
    EXPECT_EQ((Strings{"R 1400/01", "W 1400/01 C000020A"}), requests(node3()));
    EXPECT_EQ(0xC000020Au, c.COBID().getValue());
}

TEST_F(PDOConfigTest, RestoreDefaultCobIdKeepsValidity)
{
    node16().setU32(0x1800, 1, 0x80000190);
    CPDOConfig invalid = config(IPDO::TX_PDO, 0, 16, 16);
    EXPECT_EQ(0, invalid.restoreDefaultCOBID());
    EXPECT_EQ((Strings{"R 1800/01", "W 1800/01 80000190", "W 1800/01 80000190"}), requests(node16()));

    node3().setU32(0x1800, 1, 0x40000183);
    CPDOConfig valid = config(IPDO::TX_PDO, 0, 3, 10);
    EXPECT_EQ(0, valid.restoreDefaultCOBID());
    // First invalid with the old id, then valid with the new one: 180h + 10 = 18Ah, with bit 30
    // kept.
    EXPECT_EQ((Strings{"R 1800/01", "W 1800/01 C0000183", "W 1800/01 4000018A"}), requests(node3()));
}

TEST_F(PDOConfigTest, MapIntoPdoReplacesOneEntryAndKeepsTheCount)
{
    node3().setU32(0x1800, 1, 0x40000183);
    node3().setObject(0x1A00, 0, {3});
    CPDOConfig c = config(IPDO::TX_PDO, 0, 3, 3);
    EXPECT_EQ(0, c.mapIntoPDO(CObjDicIndex(0x6041, 0), 2, 0));
    // The mapping count goes to 0 before the entry is written and back to 3 afterwards, since a
    // mapping has to be disabled while its entries change. Position 0 is subindex 1, and 60410010h
    // means 6041h sub 0 with 10h = 16 bits, from the size of 2 bytes.
    const Strings expected{"R 1800/01", "W 1800/01 C0000183", "R 1A00/00", "W 1A00/00 00",
                           "W 1A00/01 60410010", "W 1A00/00 03", "W 1800/01 40000183"};
    EXPECT_EQ(expected, requests(node3()));
    EXPECT_EQ(std::vector<unsigned char>{3}, node3().object(0x1A00, 0));
}

TEST_F(PDOConfigTest, MapIntoPdoRefusesPositionsAndSizesOutsideThePdo)
{
    CPDOConfig c = config(IPDO::TX_PDO, 0, 3, 3);
    // Positions run from 0 to 7 and sizes from 1 to 8 bytes; the values just outside are refused
    // before a request is sent.
    EXPECT_EQ(-ZUB_ERR_EINVAL, c.mapIntoPDO(CObjDicIndex(0x6041, 0), 2, -1));
    EXPECT_EQ(-ZUB_ERR_EINVAL, c.mapIntoPDO(CObjDicIndex(0x6041, 0), 2, 8));
    EXPECT_EQ(-ZUB_ERR_EINVAL, c.mapIntoPDO(CObjDicIndex(0x6041, 0), 0, 0));
    EXPECT_EQ(-ZUB_ERR_EINVAL, c.mapIntoPDO(CObjDicIndex(0x6041, 0), 9, 0));
    EXPECT_TRUE(node3().requests().empty());
}

TEST_F(PDOConfigTest, FailedMapIntoPdoLeavesThePdoInvalid)
{
    node3().setU32(0x1800, 1, 0x40000183);
    // Without the count object the sequence breaks after the invalidating write; the COB-ID is not
    // written back, so the PDO stays at C0000183h.
    node3().removeObject(0x1A00, 0);
    CPDOConfig c = config(IPDO::TX_PDO, 0, 3, 3);
    EXPECT_EQ(-ZUB_ERR_SDO_NO_OBJECT, c.mapIntoPDO(CObjDicIndex(0x6041, 0), 2, 0));
    EXPECT_EQ((Strings{"R 1800/01", "W 1800/01 C0000183", "R 1A00/00"}), requests(node3()));
    EXPECT_EQ(1, log.countContaining("Return code  -1036"));
}

TEST_F(PDOConfigTest, MappingPositionAndWholeMapping)
{
    node3().setObject(0x1A00, 0, {0});
    CPDOConfig c = config(IPDO::TX_PDO, 0, 3, 3);
    // A start value other than -1 shows that the call sets it. An object that is not mapped gives
    // a result of 0 with position -1, not an error.
    signed char position = 5;
    EXPECT_EQ(0, c.entryMappingPosition(CObjDicIndex(0x6041, 0), position));
    EXPECT_EQ(-1, position);
    EXPECT_EQ(Strings{"R 1A00/00"}, requests(node3()));

    node3().setObject(0x1A00, 0, {2});
    node3().setU32(0x1A00, 1, 0x60410010);
    node3().setU32(0x1A00, 2, 0x60640020);
    EXPECT_EQ(0, c.entryMappingPosition(CObjDicIndex(0x6064, 0), position));
    EXPECT_EQ(1, position);
    EXPECT_EQ(0, c.entryMappingPosition(CObjDicIndex(0x6064, 1), position));
    EXPECT_EQ(-1, position);

    Zub::CPdoMappingEntries entries;
    // This entry must be gone afterwards: readMapping() replaces the list instead of adding to it.
    entries.append(0x12345678);
    EXPECT_EQ(0, c.readMapping(entries));
    ASSERT_EQ(2, entries.size());
    EXPECT_EQ(0x60410010u, entries.mappingEntry(0).value());
    EXPECT_EQ(0x60640020u, entries.mappingEntry(1).value());
    unsigned char count = 0;
    EXPECT_EQ(0, c.readNoOfMappingEntries(count));
    EXPECT_EQ(2, count);

    // A failing entry read keeps what came before it.
    node3().removeObject(0x1A00, 2);
    EXPECT_EQ(-ZUB_ERR_SDO_NO_OBJECT, c.readMapping(entries));
    EXPECT_EQ(1, entries.size());
}

TEST_F(PDOConfigTest, InhibitTimeAndOtherParameters)
{
    node3().setU16(0x1800, 3, 1000);
    CPDOConfig c = config(IPDO::TX_PDO, 0, 3, 3);
    // The return value is either the time or a negative error code, as the end of this test shows.
    EXPECT_EQ(1000, c.readInhibitTime());
    EXPECT_EQ(0, c.writeInhibitTime(250));
    EXPECT_EQ((std::vector<unsigned char>{0xFA, 0x00}), node3().object(0x1800, 3));

    const unsigned short timer = 100;
    EXPECT_EQ(0, c.writePdoParam(&timer, 2, 5, true));
    unsigned short back = 0;
    EXPECT_EQ(0, c.readPdoParam(&back, 2, 5, true));
    EXPECT_EQ(100, back);

    node3().removeObject(0x1800, 3);
    EXPECT_EQ(-ZUB_ERR_SDO_NO_OBJECT, c.readInhibitTime());
    EXPECT_EQ(1, log.countContaining("Return code  -1036"));
}

TEST_F(PDOConfigTest, WithoutBusOrConnection)
{
    CPDOConfig none(nullptr, IPDO::TX_PDO, 0);
    CCobId cobId;
    // A null bus is reported as an invalid argument, while a closed one is reported as not
    // connected.
    EXPECT_EQ(-ZUB_ERR_EINVAL, none.readCOBID(cobId));
    net.master().close();
    CPDOConfig c = config(IPDO::TX_PDO, 0, 3, 3);
    EXPECT_EQ(-ZUB_ERR_CAN_NOT_CONNECTED, c.writePDOValid(true));
}

} // namespace
