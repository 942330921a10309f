/*
 * Checks the PDO classes on their own, with no bus connected: default identifiers, object
 * dictionary indices, the layout of mapped data and which CAN identifiers a PDO may use. A PDO
 * takes its node id and logical device index from a test host, and mapping an object makes it ask
 * that host for a process data entry, so the tests look at both the PDO and the host. Refused
 * calls are checked twice, by return code and by the assertion text captured in the log. The last
 * test covers PDOs built with a null host.
 */
#include "parlo/pdo/GenericPDOImpl.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/pdo/PdoTestHost.h"
#include "zub/ErrorCodes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using ParloTest::CTestPdoHost;
using Zub::CObjDicIndex;
using Zub::CRemoteRxPDO;
using Zub::CRemoteTxPDO;
using Zub::IPDO;

const Zub::ePDOTransmissionType EVENT = Zub::PDO_TRANSMISSION_EVENT_MANUFACTURER;

class PdoModelTest : public ::testing::Test
{
protected:
    // Both hosts point to the same node and differ only in logical device index, so a test can
    // show how that index shifts identifiers and object indices.
    PdoModelTest() : node(5), host(&node, 0), host1(&node, 1) {}

    // Has to stay declared before the hosts, which keep its address: members are built in this
    // order and destroyed in reverse.
    Zub::CRemoteNode node;
    CTestPdoHost host;
    CTestPdoHost host1;
    ParloTest::CDiagCapture log;
};

// A default identifier is the base (200h receive, 180h transmit) plus 100h per PDO number plus
// node id plus logical device index. An object index is its base plus 40h per logical device plus
// the PDO number.
TEST_F(PdoModelTest, DefaultIdentifiersAndObjectIndices)
{
    CRemoteRxPDO rx(&host, 0, EVENT);
    EXPECT_EQ(0x205u, rx.defaultCOBID());
    EXPECT_EQ(0x40000205u, rx.COBID().getValue()); // no RTR
    EXPECT_EQ(0x205u, rx.getID());
    EXPECT_EQ(0x1400, rx.objDicIndexCommParam());
    EXPECT_EQ(0x1600, rx.objDicIndexMapping());

    // Number 2 on logical device 1 gives 180h + 200h + 5 + 1 = 386h, and 1800h + 40h + 2 = 1842h.
    CRemoteTxPDO tx(&host1, 2);
    EXPECT_EQ(0x386u, tx.defaultCOBID());
    EXPECT_EQ(0x386u, tx.getCanId());
    EXPECT_EQ(0x1842, tx.objDicIndexCommParam());
    EXPECT_EQ(0x1A42, tx.objDicIndexMapping());

    EXPECT_EQ(0x1600, IPDO::rxPdoObjDicIndexMapping(0, 0));
    EXPECT_EQ(0x1A00, IPDO::txPdoObjDicIndexMapping(0, 0));
    EXPECT_EQ(IPDO::pdoObjDicIndexMapping(IPDO::RX_PDO, 0, 0), IPDO::rxPdoObjDicIndexMapping(0, 0));
    EXPECT_EQ(IPDO::pdoObjDicIndexMapping(IPDO::TX_PDO, 0, 0), IPDO::txPdoObjDicIndexMapping(0, 0));
    // The PDO number comes first and the logical device second: (3, 1) is 1400h + 40h + 3, while
    // (1, 3) below is 1800h + C0h + 1.
    EXPECT_EQ(0x1443, IPDO::rxPdoObjDicIndexCommParam(3, 1));
    EXPECT_EQ(0x18C1, IPDO::txPdoObjDicIndexCommParam(1, 3));
    EXPECT_EQ(0x485, IPDO::defaultCOBID(5, IPDO::TX_PDO, 3, 0));
    EXPECT_EQ(0x505, IPDO::defaultCOBID(5, IPDO::RX_PDO, 3, 0));
    EXPECT_EQ(0, log.countContaining("virtualNodeId"));
}

// Node id 127 plus logical device 1 is 128, so the result is 180h + 80h = 200h. The sum is
// reported but neither clamped nor refused.
TEST_F(PdoModelTest, VirtualNodeIdBeyond127IsReportedAndUsed)
{
    EXPECT_EQ(0x200u, IPDO::defaultCOBID(127, IPDO::TX_PDO, 0, 1));
    EXPECT_EQ(1, log.count("Assertion failed: virtualNodeId <= 127 - There is no default implementation for creating "
                           "PDOs when Node Id and logical device index sum up to a valuegreater than 127."));
}

// The low byte of a mapping value is a length in bits: 10h is 16 bits or two bytes, and 01h is a
// single bit that still takes a whole byte, hence three bytes in total.
TEST_F(PdoModelTest, MappingValuesGiveBytesRoundedUp)
{
    CRemoteTxPDO tx(&host, 0);
    EXPECT_EQ(0, tx.addMappingEntry(0x60640010));
    EXPECT_EQ(0, tx.addMappingEntry(0x20000101));
    ASSERT_EQ(2, tx.mappedObjectCount());
    EXPECT_EQ(3, tx.mappedBytes());
    EXPECT_EQ(0x60640010u, tx.mappingEntry(0)->mappingValue());
    EXPECT_EQ(0x20000108u, tx.mappingEntry(1)->mappingValue()); // the image entry's whole byte
    EXPECT_EQ(2, host.entry(0x6064, 0, false)->getDataSize());
    EXPECT_EQ(1, host.entry(0x2000, 1, false)->getDataSize());
    // An index just past the last entry yields null, not an error.
    EXPECT_EQ(nullptr, tx.mappingEntry(2));
    EXPECT_EQ(0x6064, IPDO::getObjDicIdxFromMapping(0x60640010));
    EXPECT_EQ(0x00, IPDO::getSubFromMapping(0x60640010));
    EXPECT_EQ(0x10, IPDO::getLenFromMapping(0x60640010));
}

// Each entry starts where the previous one ended: 4, 2 and 2 bytes give offsets 0, 4 and 6 and
// fill the frame exactly.
TEST_F(PdoModelTest, EntriesLaidOutWithoutGapsAndNothingBeyondEightBytes)
{
    CRemoteRxPDO rx(&host, 0, EVENT);
    EXPECT_EQ(0, rx.mapProcessData(4, 0x607A, 0));
    EXPECT_EQ(0, rx.mapProcessData(2, 0x6040, 0));
    EXPECT_EQ(0, rx.mapProcessData(2, 0x6060, 0));
    EXPECT_EQ(0, rx.mappingEntry(0)->byteOffset());
    EXPECT_EQ(4, rx.mappingEntry(1)->byteOffset());
    EXPECT_EQ(6, rx.mappingEntry(2)->byteOffset());
    EXPECT_EQ(8, rx.mappedBytes());
    EXPECT_EQ(8, rx.getDataLen());

    // With 8 bytes in use, 8 - 8 = 0 is less than the one byte asked for, so the call fails and
    // leaves the existing mapping as it was.
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, rx.mapProcessData(1, 0x2000, 1));
    EXPECT_EQ(1, log.count("Assertion failed: 8 - m_MappingEntryStart >= DataBytes"));
    EXPECT_EQ(3, rx.mappedObjectCount());
    EXPECT_EQ(8, rx.mappedBytes());
    // The refusal must come before the host is asked for an entry, otherwise an unused one would
    // remain in the image.
    EXPECT_EQ(nullptr, host.entry(0x2000, 1, true));
}

TEST_F(PdoModelTest, SizesOutsideOneToEightAndANinthEntryAreRefused)
{
    CRemoteTxPDO tx(&host, 0);
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, tx.mapProcessData(0, 0x6041, 0));
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, tx.mapProcessData(9, 0x6041, 0));
    EXPECT_EQ(2, log.count("Assertion failed: DataBytes <= 8 && DataBytes > 0"));
    EXPECT_EQ(0, tx.mappedObjectCount());

    // Eight one-byte objects reach the limit of eight bytes and eight entries together, so the
    // ninth has no room left.
    for (unsigned char sub = 1; sub <= 8; ++sub)
        EXPECT_EQ(0, tx.mapProcessData(1, 0x6000, sub));
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, tx.mapProcessData(1, 0x6000, 9));
    EXPECT_EQ(8, tx.mappedObjectCount());
    EXPECT_EQ(nullptr, tx.mappingEntry(8));
}

// The host keys its entries by index, subindex and direction. Two receive PDOs mapping 6040h
// therefore see one value and one changed flag, which is what lets one transmission satisfy both.
TEST_F(PdoModelTest, ObjectMappedBySeveralPdosSharesOneImageEntry)
{
    CRemoteRxPDO a(&host, 0, EVENT);
    CRemoteRxPDO b(&host, 1, EVENT);
    ASSERT_EQ(0, a.mapProcessData(2, 0x6040, 0));
    ASSERT_EQ(0, b.mapProcessData(2, 0x6040, 0));
    auto* ea = static_cast<Zub::CMappingEntry*>(a.mappingEntry(0));
    auto* eb = static_cast<Zub::CMappingEntry*>(b.mappingEntry(0));
    EXPECT_EQ(ea->processDataEntry(), eb->processDataEntry());
    // An RxPDO maps outputs, a TxPDO inputs: two separate entries.
    CRemoteTxPDO t(&host, 0);
    ASSERT_EQ(0, t.mapProcessData(2, 0x6040, 0));
    EXPECT_NE(static_cast<Zub::CMappingEntry*>(t.mappingEntry(0))->processDataEntry(), ea->processDataEntry());
    EXPECT_TRUE(a.isMapped(CObjDicIndex(0x6040, 0)));
    EXPECT_FALSE(a.isMapped(CObjDicIndex(0x6040, 1)));
}

// The list takes ownership of the PDOs created here, while the list returned by the search only
// points to them.
TEST_F(PdoModelTest, FindPdosWithObjectMappedOnlyRefersToThem)
{
    Zub::CPdoList list;
    auto* a = new CRemoteRxPDO(&host, 0, EVENT);
    auto* b = new CRemoteRxPDO(&host, 1, EVENT);
    list.addItem(a);
    list.addItem(nullptr);
    list.addItem(b);
    ASSERT_EQ(0, a->mapProcessData(2, 0x6040, 0));
    ASSERT_EQ(0, b->mapProcessData(2, 0x6060, 0));
    // Object 6040h is the second entry of this PDO, so the search has to look beyond the first
    // mapped object.
    ASSERT_EQ(0, b->mapProcessData(2, 0x6040, 0));

    EXPECT_TRUE(list.findPdosWithObjectMapped(CObjDicIndex(0x6071, 0)).isEmpty());
    {
        // The inner block destroys the search result before the PDOs are used again; if it owned
        // them, the check after the block would touch freed memory.
        Zub::CPdoList found = list.findPdosWithObjectMapped(CObjDicIndex(0x6040, 0));
        ASSERT_EQ(2, found.size());
        EXPECT_EQ(a, found[0]);
        EXPECT_EQ(b, found.at(1));
    }
    // Still alive and owned by the list.
    EXPECT_EQ(2, b->mappedObjectCount());
    // Only one null item was added, so the first call removes it and shrinks the list from three
    // to two, and the second finds nothing.
    EXPECT_TRUE(list.removeItem(nullptr));
    EXPECT_FALSE(list.removeItem(nullptr));
    EXPECT_EQ(2, list.size());
    EXPECT_THROW(list.at(2), std::out_of_range);
    EXPECT_THROW(list[7], std::out_of_range);
}

// Lookups compare index and subindex but not the length. Positions outside the list, negative ones
// included, read as a mapping value of 0.
TEST_F(PdoModelTest, MappingEntriesList)
{
    Zub::CPdoMappingEntries entries;
    entries.append(0x60410010);
    entries.append(0x60640020);
    EXPECT_EQ(2, entries.size());
    EXPECT_EQ(1, entries.indexOf(CObjDicIndex(0x6064, 0)));
    EXPECT_EQ(-1, entries.indexOf(CObjDicIndex(0x6064, 1)));
    EXPECT_TRUE(entries.contains(CObjDicIndex(0x6041, 0)));
    EXPECT_EQ(0x60640020u, entries.mappingEntry(1).value());
    EXPECT_EQ(0u, entries.mappingEntry(2).value());
    EXPECT_EQ(0u, entries.mappingEntry(-1).value());
    entries.clear();
    EXPECT_EQ(0, entries.size());
}

// Default identifiers that fall on the node's other services.
struct RestrictedCase
{
    IPDO::ePdoType type;
    unsigned char pdoNumber;
    unsigned char logicalDevice;
    // Expected for both hasUsableCobId() and the valid state of the COB-ID, which have to agree.
    bool usable;
};

// The plain fixture supplies the node, and the parameter interface adds GetParam() to it.
class RestrictedDefaultTest : public PdoModelTest, public ::testing::WithParamInterface<RestrictedCase>
{
};

TEST_P(RestrictedDefaultTest, DefaultOnAServiceIdentifierMakesThePdoNotValid)
{
    const RestrictedCase& c = GetParam();
    // Each case needs its own logical device index, so the fixture's hosts are not used. Declared
    // before the PDO, this host also outlives it.
    CTestPdoHost h(&node, c.logicalDevice);
    std::unique_ptr<IPDO> pdo;
    if (c.type == IPDO::RX_PDO)
        pdo.reset(new CRemoteRxPDO(&h, c.pdoNumber, EVENT));
    else
        pdo.reset(new CRemoteTxPDO(&h, c.pdoNumber));
    // The default itself keeps its value.
    EXPECT_EQ(IPDO::defaultCOBID(5, c.type, c.pdoNumber, c.logicalDevice), pdo->defaultCOBID());
    EXPECT_EQ(c.usable, pdo->hasUsableCobId());
    EXPECT_EQ(c.usable, pdo->COBID().isValid());
}

// The node id is 5 throughout. With logical device 60h, transmit PDO 5 moves from 685h to 685h +
// 60h = 6E5h and becomes unusable; transmit PDO 7 would get 885h, which does not fit 11 bits.
INSTANTIATE_TEST_SUITE_P(Defaults, RestrictedDefaultTest,
                         ::testing::Values(RestrictedCase{IPDO::TX_PDO, 3, 0, true},  // 485h
                                           RestrictedCase{IPDO::TX_PDO, 4, 0, false}, // 585h: SDO answers
                                           RestrictedCase{IPDO::RX_PDO, 3, 0, true},  // 505h
                                           RestrictedCase{IPDO::RX_PDO, 4, 0, false}, // 605h: SDO requests
                                           RestrictedCase{IPDO::RX_PDO, 5, 0, false}, // 705h: heartbeat
                                           RestrictedCase{IPDO::TX_PDO, 5, 0, true},  // 685h
                                           RestrictedCase{IPDO::TX_PDO, 5, 0x60, false}, // 6E5h
                                           RestrictedCase{IPDO::TX_PDO, 6, 0, false}, // 785h: LSS
                                           RestrictedCase{IPDO::RX_PDO, 6, 0, false}, // 805h: beyond 11 bits
                                           RestrictedCase{IPDO::TX_PDO, 7, 0, false}));

// The values sit on the edges of the restricted ranges: 180h is restricted but 181h is free, 580h
// is free but 581h is not, and 6DFh is the last free value before 6E0h.
TEST_F(PdoModelTest, RestrictedIdentifiers)
{
    for (unsigned int id : {0x000u, 0x001u, 0x07Fu, 0x101u, 0x180u, 0x581u, 0x5FFu, 0x601u, 0x67Fu, 0x6E0u, 0x6FFu,
                            0x701u, 0x77Fu, 0x780u, 0x7FFu, 0x800u})
        EXPECT_TRUE(IPDO::isRestrictedCanId(id)) << std::hex << id;
    for (unsigned int id : {0x080u, 0x0FFu, 0x100u, 0x181u, 0x57Fu, 0x580u, 0x600u, 0x680u, 0x6DFu, 0x700u})
        EXPECT_FALSE(IPDO::isRestrictedCanId(id)) << std::hex << id;
}

TEST_F(PdoModelTest, AnOwnCobIdMakesARestrictedPdoUsable)
{
    // The default is 200h + 400h + 5 = 605h. Bit 31 marks the PDO as not valid and bit 30 rules
    // out RTR, which together give C0000605h.
    CRemoteRxPDO rx(&host, 4, EVENT);
    EXPECT_EQ(0xC0000605u, rx.COBID().getValue());
    rx.setCOBID(0x40000305);
    EXPECT_TRUE(rx.hasUsableCobId());
    EXPECT_EQ(0x305u, rx.getID());

    CRemoteTxPDO tx(&host, 4);
    EXPECT_FALSE(tx.hasUsableCobId());
    tx.setCOBID(0x40000295);
    EXPECT_TRUE(tx.hasUsableCobId());
    EXPECT_EQ(0x295u, tx.getCanId());

    // Read from the node, it still may not take the SDO answers' slot.
    CRemoteTxPDO read(&host, 4, 0x80000585);
    EXPECT_FALSE(read.hasUsableCobId());
}

} // namespace

namespace {

TEST(PdoWithoutHostTest, NothingIsDereferenced)
{
    // Has to exist before the PDOs, because their constructors already report the missing host.
    ParloTest::CDiagCapture log;
    Zub::CRemoteTxPDO tx(nullptr, 0);
    Zub::CRemoteRxPDO rx(nullptr, 1, Zub::PDO_TRANSMISSION_EVENT_MANUFACTURER);
    EXPECT_EQ(2, log.count("Assertion failed: pLogicalDevice"));
    // PDO number 1 gives 200h + 100h, with nothing added for the node, plus bit 30 for no RTR.
    EXPECT_EQ(0x40000300u, rx.COBID().getValue()); // node id 0
    EXPECT_EQ(-ZUB_ERR_EINVAL, tx.mapProcessData(2, 0x6041, 0));
    EXPECT_EQ(-ZUB_ERR_EINVAL, static_cast<Zub::IPDO&>(tx).readMappingFromDev());
    EXPECT_EQ(-ZUB_ERR_EINVAL, rx.writePdoValid(false));
    EXPECT_EQ(-ZUB_ERR_CAN_NOT_CONNECTED, rx.transmit());
    bool changed = false;
    EXPECT_EQ(-ZUB_ERR_EINVAL, rx.writeCfgToDev(nullptr, changed));
    // Filled with a non-zero pattern so that the zero read below can only come from getData().
    unsigned char buffer[2] = {0xAA, 0xAA};
    tx.getData(buffer, 0, 2);
    EXPECT_EQ(0, buffer[0]);
}

} // namespace
