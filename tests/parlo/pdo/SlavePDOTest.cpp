// The communication and mapping objects of the local PDOs as an SDO client
// sees them: values, the configuration sequence, and every refusal with its
// abort code.
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "tests/parlo/pdo/PdoTestNode.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace SlavePDOTests {

using namespace Zub;
using ParloTest::CPdoTestNode;
using ParloTest::sdoRead;
using ParloTest::sdoWrite;

namespace {

constexpr unsigned char NODE = 5;

class SlavePDOTest : public ::testing::Test
{
protected:
    // Writes to the communication and mapping objects are accepted only in this state, so each
    // test starts here.
    void SetUp() override { node.bootToPreOperational(); }
    CPdoTestNode node{NODE};
};

// One SDO write and the abort code it must give; an accepted write would give 0.
struct WriteCase
{
    // Shown by SCOPED_TRACE, so a failing row can be told from the others.
    const char* what;
    unsigned short index;
    unsigned char subIndex;
    std::uint32_t value;
    unsigned char size;
    std::uint32_t abortCode;
};

} // namespace

TEST_F(SlavePDOTest, ObjectsReadAsTheFieldsHoldThem)
{
    // Set through the PDO's own methods and read back below as sub 3 and sub 5 of 1802h.
    node.TxPDO(2)->setInhibitTime_100us(300);
    node.TxPDO(2)->setEventTimer(250);
    ASSERT_EQ(node.RxPDO(1)->mapProcessData(CObjDicIndex(0x6411, 1)), 0);
    // Sub 0 holds the highest sub-index, 5, not the number of entries in use.
    EXPECT_EQ(sdoRead(node, 0x1400, 0), 5u);
    // Receive PDO 1 of node 5: 0x200 + 0x100 + 5.
    EXPECT_EQ(sdoRead(node, 0x1401, 1), 0x305u);
    EXPECT_EQ(sdoRead(node, 0x1401, 2), 254u);
    EXPECT_EQ(sdoRead(node, 0x1601, 0), 1u);
    // 6411h sub 1 with 0x10 = 16 bits. The unused sub 8 reads as 0 and does not abort.
    EXPECT_EQ(sdoRead(node, 0x1601, 1), 0x64110110u);
    EXPECT_EQ(sdoRead(node, 0x1601, 8), 0u);
    EXPECT_EQ(sdoRead(node, 0x1802, 0), 5u);
    EXPECT_EQ(sdoRead(node, 0x1802, 1), 0x385u);
    EXPECT_EQ(sdoRead(node, 0x1802, 2), 254u);
    EXPECT_EQ(sdoRead(node, 0x1802, 3), 300u);
    EXPECT_EQ(sdoRead(node, 0x1802, 5), 250u);
    EXPECT_EQ(sdoRead(node, 0x1A03, 0), 0u);
}

TEST_F(SlavePDOTest, ConfigurationSequenceOfAClient)
{
    // Invalidate, clear, map, count, validate: the CiA 301 order.
    EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x80000185u, 4), 0u);
    // With the count at 0 the entries may be written; it is set to 2 only after both are in place.
    EXPECT_EQ(sdoWrite(node, 0x1A00, 0, 0, 1), 0u);
    EXPECT_EQ(sdoWrite(node, 0x1A00, 1, 0x60000108u, 4), 0u);
    EXPECT_EQ(sdoWrite(node, 0x1A00, 2, 0x64010110u, 4), 0u);
    EXPECT_EQ(sdoWrite(node, 0x1A00, 0, 2, 1), 0u);
    EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x00000185u, 4), 0u);
    CSlaveTxPDO* tx = node.TxPDO(0);
    EXPECT_TRUE(tx->isValid());
    EXPECT_EQ(tx->mappedObjectCount(), 2);
    // One byte of 6000h and two of 6401h, without a call to init() in between.
    EXPECT_EQ(tx->frame().getDataLen(), 3) << "a count written by SDO takes effect at once";

    // A new identifier while invalid.
    EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x80000185u, 4), 0u);
    // Bit 31 stays set while the identifier changes. Going straight to a new identifier on a valid
    // PDO is refused, as the table of refused writes shows.
    EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x80000391u, 4), 0u);
    EXPECT_EQ(tx->frame().getID(), 0x391u) << "the transmit PDO's frame follows at once";
    EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x00000391u, 4), 0u);
    // Bit 30 forbids RTR. The identifier itself stays 0x391, so the PDO may remain valid during
    // this write.
    EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x40000391u, 4), 0u) << "only the RTR bit changes";
    EXPECT_FALSE(tx->isRtrAllowed());

    // Inhibit time and event timer take any value at any time.
    node.applyNmt(0x01);
    // The node is operational here, where writes to the COB-ID, type and mapping would abort with
    // 0x08000022.
    EXPECT_EQ(sdoWrite(node, 0x1800, 3, 1000, 2), 0u);
    EXPECT_EQ(sdoWrite(node, 0x1800, 5, 500, 2), 0u);
    EXPECT_EQ(tx->inhibitTime_100us(), 1000);
    EXPECT_EQ(tx->eventTimer(), 500);
}

TEST_F(SlavePDOTest, RefusedWritesWhilePreOperational)
{
    // PDO 0 of each direction stays valid for the rows that expect a refusal for that reason. PDO
    // 1 is made invalid, so that rows on 1401h, 1601h, 1801h and 1A01h get past that check and
    // fail for the reason they name.
    ASSERT_EQ(node.RxPDO(0)->mapProcessData(CObjDicIndex(0x6200, 1)), 0);
    ASSERT_EQ(node.RxPDO(0)->init(), 0);
    node.RxPDO(1)->setValid(false);
    node.TxPDO(1)->setValid(false);
    const WriteCase cases[] = {
        {"count above 8", 0x1A01, 0, 9, 1, 0x06090031u},
        {"mapping of a valid PDO", 0x1A00, 1, 0x60000108u, 4, 0x06090030u},
        {"count of a valid PDO", 0x1600, 0, 0, 1, 0x06090030u},
        {"new identifier while valid", 0x1800, 1, 0x00000190u, 4, 0x06090030u},
        {"transmission type 1", 0x1400, 2, 1, 1, 0x06090030u},
        {"transmission type 255", 0x1800, 2, 255, 1, 0x06090030u},
        {"29-bit identifier", 0x1801, 1, 0xA0000290u, 4, 0x06090030u},
        {"identifier beyond 11 bits", 0x1801, 1, 0x80000A90u, 4, 0x06090030u},
        {"NMT identifier", 0x1401, 1, 0x80000000u, 4, 0x06090030u},
        {"SDO request identifier", 0x1401, 1, 0x80000605u, 4, 0x06090030u},
        {"heartbeat identifier", 0x1801, 1, 0x80000705u, 4, 0x06090030u},
        {"object that does not exist", 0x1A01, 1, 0x6FFF0108u, 4, 0x06020000u},
        {"object not mappable at all", 0x1A01, 1, 0x22000020u, 4, 0x06040041u},
        {"output into a transmit PDO", 0x1A01, 1, 0x62000108u, 4, 0x06040041u},
        {"input into a receive PDO", 0x1601, 1, 0x60000108u, 4, 0x06040041u},
        {"length unequal to the entry's size", 0x1601, 1, 0x62000110u, 4, 0x06040041u},
        {"shorter length than the entry's size", 0x1A01, 1, 0x64010108u, 4, 0x06040041u},
        {"constant sub-index 0", 0x1800, 0, 2, 1, 0x06010002u},
    };
    // Rows run on the same node one after another, so a write accepted by mistake could also upset
    // later rows and the checks after the loop.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sdoWrite(node, c.index, c.subIndex, c.value, c.size), c.abortCode);
    }
    EXPECT_EQ(node.TxPDO(0)->COBID(), 0x185u) << "nothing was stored";
    // The default 0x285 with the bit 31 that setValid(false) put there; none of the refused
    // identifiers replaced it.
    EXPECT_EQ(node.TxPDO(1)->COBID(), 0x80000285u);
    EXPECT_EQ(node.RxPDO(1)->mappingValue(0), 0u);
    EXPECT_EQ(node.RxPDO(0)->transmissionType(), 254);

    // A mapped entry can only be replaced after the count went to 0.
    node.RxPDO(0)->setValid(false);
    // The count is still 1 from the mapping above, so this fails even though the PDO is now
    // invalid.
    EXPECT_EQ(sdoWrite(node, 0x1600, 1, 0x64110110u, 4), 0x06040043u);
    EXPECT_EQ(sdoWrite(node, 0x1600, 0, 0, 1), 0u);
    EXPECT_EQ(sdoWrite(node, 0x1600, 1, 0x64110110u, 4), 0u);
    // Three 4-byte objects do not fit a frame.
    for (unsigned char sub = 1; sub <= 3; ++sub)
        EXPECT_EQ(sdoWrite(node, 0x1600, sub, 0x63000120u, 4), 0u);
    // 3 * 4 = 12 bytes exceed the 8 of a frame. The refused count leaves the mapping disabled but
    // the entries stored, so a count of 2, exactly 8 bytes, is then accepted without writing them
    // again.
    EXPECT_EQ(sdoWrite(node, 0x1600, 0, 3, 1), 0x06040041u);
    EXPECT_TRUE(node.RxPDO(0)->isMappingDisabled());
    EXPECT_EQ(sdoWrite(node, 0x1600, 0, 2, 1), 0u);
}

TEST_F(SlavePDOTest, WritesOutsidePreOperationalAreRefused)
{
    // Made invalid so that the node's state is the only ground for refusing the writes.
    node.TxPDO(0)->setValid(false);
    // NMT start and stop: operational first, then stopped.
    for (unsigned char command : {0x01, 0x02}) {
        SCOPED_TRACE(static_cast<int>(command));
        node.applyNmt(command);
        // 254 is the value already held; even a write that would change nothing is refused.
        EXPECT_EQ(sdoWrite(node, 0x1400, 2, 254, 1), 0x08000022u);
        EXPECT_EQ(sdoWrite(node, 0x1800, 1, 0x80000185u, 4), 0x08000022u);
        EXPECT_EQ(sdoWrite(node, 0x1A00, 0, 0, 1), 0x08000022u);
        EXPECT_EQ(sdoWrite(node, 0x1A00, 1, 0x60000108u, 4), 0x08000022u);
    }
}

} // namespace SlavePDOTests
