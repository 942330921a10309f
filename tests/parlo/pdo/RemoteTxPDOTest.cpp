/*
 * Checks how a remote transmit PDO takes in CAN frames, configures its node over SDO and reads a
 * mapping back. The fixture registers two PDOs as listeners on the master, and receive() sends a
 * frame through the peer, then a marker frame whose change shows that the first one has been dealt
 * with. Configuration tests load objects into the peer, call the PDO and compare the SDO requests
 * the peer recorded, so both the order and the absence of requests count. Recorded frames have to
 * be cleared just before the call under test.
 */
#include "parlo/pdo/RemoteTxPDO.h"
#include "parlo/pdo/MappingEntry.h"
#include "tests/parlo/pdo/PdoNetworkFixture.h"
#include "tests/parlo/pdo/SdoTranscript.h"
#include "tests/support/parlo/FrameText.h"
#include "zub/ErrorCodes.h"

#include <memory>
#include <utility>

namespace {

using ParloTest::PdoNetworkTest;
using ParloTest::sdoTranscript;
using Zub::CRemoteTxPDO;

using Changes = std::vector<std::pair<unsigned short, unsigned char>>;

using ParloTest::dataFrame;

// TxPDO 0 of node 5 mapping 6041h (2 bytes) and 6064h (4 bytes), and TxPDO 1
// mapping 2000h sub 1 whose frames mark how far "CAN Event" got.
class RemoteTxPDOTest : public PdoNetworkTest
{
protected:
    // The base fixture goes first because both PDOs are built on its host. Mappings are complete
    // before the PDOs become listeners.
    void SetUp() override
    {
        PdoNetworkTest::SetUp();
        tx.reset(new CRemoteTxPDO(&host, 0));
        marker.reset(new CRemoteTxPDO(&host, 1));
        ASSERT_EQ(0, tx->mapProcessData(2, 0x6041, 0));
        ASSERT_EQ(0, tx->mapProcessData(4, 0x6064, 0));
        ASSERT_EQ(0, marker->mapProcessData(1, 0x2000, 1));
        net.master().addListener(*tx);
        net.master().addListener(*marker);
    }
    void TearDown() override
    {
        // The master was given references to objects these pointers own, so they are withdrawn
        // while the objects still exist.
        net.master().removeListener(*tx);
        net.master().removeListener(*marker);
        PdoNetworkTest::TearDown();
    }
    // Sends the frame, then a marker frame, and returns the changes the
    // frame caused once the marker's change came in.
    Changes receive(const Zub::CCANMsg& msg)
    {
        // Changes left from an earlier frame could already end in 2000h and satisfy the wait below
        // too early.
        host.clearChanges();
        EXPECT_EQ(0, peer().send(msg));
        // The marker byte has to differ on every call: equal bytes announce no change, and the
        // wait would then run out.
        EXPECT_EQ(0, peer().send(dataFrame(0x285, {++m_marker})));
        EXPECT_TRUE(OrxTest::waitFor([&] { return !host.changes().empty() && host.changes().back().first == 0x2000; }));
        Changes changes = host.changes();
        // The last change is the marker's own. The check matters after a failed wait, since
        // EXPECT_TRUE carries on and pop_back() on an empty vector is undefined.
        if (!changes.empty())
            changes.pop_back();
        return changes;
    }

    std::unique_ptr<CRemoteTxPDO> tx;
    std::unique_ptr<CRemoteTxPDO> marker;
    unsigned char m_marker = 0;
};

TEST_F(RemoteTxPDOTest, ReceivedValuesGoIntoTheImageAndChangesAreAnnounced)
{
    // Bytes 0 and 1 belong to 6041h, bytes 2 to 5 to 6064h, low byte first: 10 27 00 00 is 0x2710,
    // or 10000. Changes come in mapping order.
    EXPECT_EQ((Changes{{0x6041, 0}, {0x6064, 0}}),
              receive(dataFrame(0x185, {0x37, 0x02, 0x10, 0x27, 0x00, 0x00})));
    EXPECT_EQ((std::vector<unsigned char>{0x37, 0x02}), host.entry(0x6041, 0, false)->bytes());
    EXPECT_EQ((std::vector<unsigned char>{0x10, 0x27, 0x00, 0x00}), host.entry(0x6064, 0, false)->bytes());

    // The same bytes again: nothing changed.
    EXPECT_EQ(Changes{}, receive(dataFrame(0x185, {0x37, 0x02, 0x10, 0x27, 0x00, 0x00})));
    // One of two entries changed; bytes beyond the mapping play no part.
    EXPECT_EQ((Changes{{0x6064, 0}}),
              receive(dataFrame(0x185, {0x37, 0x02, 0x11, 0x27, 0x00, 0x00, 0x99, 0x98})));

    unsigned char last[8] = {};
    // getData() gives the raw bytes of the last frame, so byte 7 is there although the mapping
    // ends after byte 5.
    tx->getData(last, 0, 8);
    EXPECT_EQ(0x11, last[2]);
    EXPECT_EQ(0x98, last[7]);
}

TEST_F(RemoteTxPDOTest, ShortFramesAndRemoteRequestsAreDropped)
{
    ASSERT_EQ((Changes{{0x6041, 0}, {0x6064, 0}}),
              receive(dataFrame(0x185, {0x37, 0x02, 0x10, 0x27, 0x00, 0x00})));
    // One byte does not even fill 6041h; the five bytes of the next frame fill it but leave 6064h
    // one short. 0x38 differs from the stored 0x37, so a partial write would show up as a change.
    EXPECT_EQ(Changes{}, receive(dataFrame(0x185, {0x38})));
    EXPECT_EQ(Changes{}, receive(dataFrame(0x185, {0x38, 0x02, 0x10, 0x27, 0x00})));
    // The length of 6 equals the mapped length, so it is the remote flag that has to get this
    // frame dropped.
    Zub::CCANMsg rtr(0x185, 6, Zub::CAN_REMOTE_FRAME);
    EXPECT_EQ(Changes{}, receive(rtr));
    EXPECT_EQ((std::vector<unsigned char>{0x37, 0x02}), host.entry(0x6041, 0, false)->bytes());
    unsigned char last[2] = {};
    // Dropped frames do not reach the raw copy either: it still begins with the 0x37 of the
    // accepted frame.
    tx->getData(last, 0, 2);
    EXPECT_EQ(0x37, last[0]);
}

TEST_F(RemoteTxPDOTest, GetDataCopiesOnlyInsideTheEightBytes)
{
    receive(dataFrame(0x185, {1, 2, 3, 4, 5, 6, 7, 8}));
    unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // From offset 6 only 8 - 6 = 2 bytes remain. The request for 3 logs the assertion, copies 7
    // and 8, and leaves the third byte at 0xAA.
    tx->getData(buffer, 6, 3);
    EXPECT_EQ(1, log.count("Assertion failed: (8 - Offset) >= DataLen"));
    EXPECT_EQ((std::vector<unsigned char>{7, 8, 0xAA}), std::vector<unsigned char>(buffer, buffer + 3));
    // An offset past the last byte copies nothing, so the 7 from the previous call stays.
    tx->getData(buffer, 9, 1);
    EXPECT_EQ(1, log.count("Assertion failed: Offset <= 7"));
    EXPECT_EQ(7, buffer[0]);
}

TEST_F(RemoteTxPDOTest, ConstructionAndTransmit)
{
    EXPECT_EQ(-ZUB_ERR_OP_NOT_SUPPORTED, tx->transmit());
    // 0x180 + 5 with bit 30 set, which in a COB-ID means that no RTR is allowed.
    EXPECT_EQ(0x40000185u, tx->COBID().getValue());
    EXPECT_EQ(254, tx->transmissionType());
    EXPECT_EQ(Zub::defaultInhibitTime100us, tx->getInhibitTime());
    // The unit is 100 us, so the default is 100 ms.
    EXPECT_EQ(1000, Zub::defaultInhibitTime100us);
    EXPECT_EQ(0, tx->getEventTimer_ms());
    EXPECT_EQ(0x03, tx->txConfigFlags().value());
    EXPECT_EQ(Zub::CCANListener::PDO, tx->getTypId());

    // A COB-ID handed to the constructor is kept with its flags, here bit 31 for an invalid PDO,
    // while getCanId() leaves the flag out. The inhibit time then starts at 0, not at the default.
    CRemoteTxPDO read(&host, 2, 0x80000385);
    EXPECT_EQ(0x80000385u, read.COBID().getValue());
    EXPECT_EQ(0x385u, read.getCanId());
    EXPECT_EQ(0, read.getInhibitTime());
}

TEST_F(RemoteTxPDOTest, ConfigurationWritesInhibitTimeAndEventTimerOnlyWhenSet)
{
    // The peer already holds the type and mapping that tx wants, so writes beyond the disable and
    // enable steps would stand out. Its inhibit time of 0 differs from tx's default, yet the
    // default alone causes no access to sub 3.
    peer().setU32(0x1800, 1, 0x40000185);
    peer().setObject(0x1800, 2, {0xFE});
    peer().setU16(0x1800, 3, 0);
    peer().setU16(0x1800, 5, 0);
    peer().setObject(0x1A00, 0, {2});
    peer().setU32(0x1A00, 1, 0x60410010);
    peer().setU32(0x1A00, 2, 0x60640020);
    peer().clearFrames();

    bool changed = false;
    EXPECT_EQ(0, tx->writeCfgToDev(&writer, changed));
    EXPECT_TRUE(changed); // mapping sub 0 went through 0
    // C0000185 is 40000185 with bit 31 added: the PDO is invalid while its mapping is handled. The
    // count goes to 0, the entries are read and, being equal, not rewritten, then the count
    // returns and the last write makes the PDO valid.
    const std::vector<std::string> plain{
        "W 1800/01 C0000185", "R 1800/02", "R 1A00/00", "W 1A00/00 00", "R 1A00/01",
        "R 1A00/02", "R 1A00/00", "W 1A00/00 02", "W 1800/01 40000185",
    };
    EXPECT_EQ(plain, sdoTranscript(peer().requests()));

    // Once set, both times are read and, as the node holds 0, written as 16-bit values: 500 is
    // 01F4 and 100 is 0064.
    tx->setInhibitTime(500);
    tx->setEventTimer_ms(100);
    peer().clearFrames();
    EXPECT_EQ(0, tx->writeCfgToDev(&writer, changed));
    const std::vector<std::string> timed{
        "W 1800/01 C0000185", "R 1800/02", "R 1800/03", "W 1800/03 01F4", "R 1800/05", "W 1800/05 0064",
        "R 1A00/00", "W 1A00/00 00", "R 1A00/01", "R 1A00/02", "R 1A00/00", "W 1A00/00 02", "W 1800/01 40000185",
    };
    EXPECT_EQ(timed, sdoTranscript(peer().requests()));
}

TEST_F(RemoteTxPDOTest, MappingReadFromTheNode)
{
    // A mapping value is index, sub-index and length in bits: 0x60410010 is 6041h sub 0 with 16
    // bits. The second entry therefore starts at byte 2, and 2 + 4 bytes make 6.
    peer().setObject(0x1A01, 0, {2});
    peer().setU32(0x1A01, 1, 0x60410010);
    peer().setU32(0x1A01, 2, 0x60640020);
    CRemoteTxPDO pdo(&host, 1);
    Zub::IPDO& asPdo = pdo;
    EXPECT_EQ(0, asPdo.readMappingFromDev());
    ASSERT_EQ(2, pdo.mappedObjectCount());
    EXPECT_EQ(0x60640020u, pdo.mappingEntry(1)->mappingValue());
    EXPECT_EQ(2, pdo.mappingEntry(1)->byteOffset());
    EXPECT_EQ(6, pdo.mappedBytes());

    // Without a count to read there is nothing to map, and the SDO error becomes the result.
    peer().removeObject(0x1A02, 0);
    CRemoteTxPDO missing(&host, 2);
    EXPECT_EQ(-ZUB_ERR_SDO_NO_OBJECT, static_cast<Zub::IPDO&>(missing).readMappingFromDev());
}

TEST_F(RemoteTxPDOTest, MappingCountBeyondEightIsRefusedWithoutReadingEntries)
{
    peer().setObject(0x1A01, 0, {9});
    // Each entry is one byte long and valid by itself, for example 0x20000108 for sub 1, so the
    // count of 9 is the only thing to refuse.
    for (unsigned char sub = 1; sub <= 9; ++sub)
        peer().setU32(0x1A01, sub, 0x20000008 | unsigned(sub) << 8);
    peer().clearFrames();
    CRemoteTxPDO pdo(&host, 1);
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, static_cast<Zub::IPDO&>(pdo).readMappingFromDev());
    EXPECT_EQ(0, pdo.mappedObjectCount());
    EXPECT_EQ(std::vector<std::string>{"R 1A01/00"}, sdoTranscript(peer().requests()));
    EXPECT_EQ(1, log.countContaining("Return code  -1038"));
}

TEST_F(RemoteTxPDOTest, MappingBeyondEightBytesKeepsOnlyWhatFits)
{
    peer().setObject(0x1A01, 0, {3});
    // Three entries of 4 bytes need 12. The first two fill the frame and stay mapped although the
    // call fails, and the third leaves no entry on the host.
    peer().setU32(0x1A01, 1, 0x60640020);
    peer().setU32(0x1A01, 2, 0x60630020);
    peer().setU32(0x1A01, 3, 0x606C0020);
    CRemoteTxPDO pdo(&host, 1);
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, static_cast<Zub::IPDO&>(pdo).readMappingFromDev());
    EXPECT_EQ(2, pdo.mappedObjectCount());
    EXPECT_EQ(8, pdo.mappedBytes());
    EXPECT_EQ(nullptr, host.entry(0x606C, 0, false));
}

TEST_F(RemoteTxPDOTest, BitMappingReadFromTheNodeIsRefused)
{
    peer().setObject(0x1A01, 0, {1});
    // The length byte is 01, a single bit, which makes no whole byte and so fails the check for 1
    // to 8 data bytes.
    peer().setU32(0x1A01, 1, 0x20000101);
    CRemoteTxPDO pdo(&host, 1);
    EXPECT_EQ(-ZUB_ERR_SDO_PDO_LENGTH, static_cast<Zub::IPDO&>(pdo).readMappingFromDev());
    EXPECT_EQ(1, log.count("Assertion failed: DataBytes <= 8 && DataBytes > 0"));
    EXPECT_EQ(0, pdo.mappedObjectCount());
}

TEST_F(RemoteTxPDOTest, ARestrictedIdentifierNeverTakesAnotherServicesSlot)
{
    // Number 4 on node 5 gives 0x180 + 0x400 + 5 = 0x585, the identifier of the node's SDO
    // responses. The PDO therefore starts with bit 31 set, and writing its configuration fails
    // before any request goes out.
    CRemoteTxPDO fourth(&host, 4);
    EXPECT_FALSE(fourth.hasUsableCobId());
    EXPECT_EQ(0xC0000585u, fourth.COBID().getValue());
    bool changed = false;
    peer().clearFrames();
    EXPECT_EQ(-ZUB_ERR_EINVAL, fourth.writeCfgToDev(&writer, changed));
    EXPECT_TRUE(peer().requests().empty());

    // A filed PDO given such an identifier leaves the bus.
    tx->setCOBID(0x40000585);
    // The PDO gives up its old slot 0x185 and does not displace the node, which keeps 0x585.
    EXPECT_FALSE(tx->isRegisteredOnBus());
    EXPECT_EQ(&node, net.master().listener(0x585));
    EXPECT_EQ(nullptr, net.master().listener(0x185));
    tx->setCOBID(0x40000195);
    // Having left the bus, the PDO has to be added again after it gets a usable identifier. From
    // then on setCOBID() moves it from slot to slot by itself.
    net.master().addListener(*tx);
    EXPECT_EQ(tx.get(), net.master().listener(0x195));
    tx->setCOBID(0x40000196);
    EXPECT_EQ(tx.get(), net.master().listener(0x196));
    EXPECT_EQ(nullptr, net.master().listener(0x195));
}

} // namespace
