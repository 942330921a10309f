/*
 * Exercises receive PDOs from the master's side, over a bus where the peer for node 5 records what
 * arrives. Writing an output sets the changed flag of its image entry, the flag makes the PDOs
 * mapping it due, and transmit() sends the data and clears the flag. CPdoTransmitList applies this
 * to a whole list in order of priority. Frames reach the peer asynchronously, so tests wait for
 * them before comparing. The configuration tests compare the exact sequence of SDO reads and
 * writes the peer was asked for.
 */
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/PdoTransmitList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "tests/parlo/pdo/PdoNetworkFixture.h"
#include "tests/parlo/pdo/SdoTranscript.h"
#include "zub/ErrorCodes.h"

#include <atomic>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace RemoteRxPDOTests {

namespace {

using ParloTest::PdoNetworkTest;
using ParloTest::sdoTranscript;
using Zub::CRemoteRxPDO;

const Zub::ePDOTransmissionType EVENT = Zub::PDO_TRANSMISSION_EVENT_MANUFACTURER;

using RemoteRxPDOTest = PdoNetworkTest;

TEST_F(RemoteRxPDOTest, ChangedDataGivesPriorityAndIsSentOnce)
{
    CRemoteRxPDO rx(&host, 0, EVENT);
    ASSERT_EQ(0, rx.mapProcessData(2, 0x6040, 0));
    ASSERT_EQ(0, rx.mapProcessData(4, 0x607A, 0));
    EXPECT_EQ(6, rx.getDataLen());
    EXPECT_FALSE(rx.needsTransmission());

    host.writeOutput(0x6040, 0, {0x0F, 0x00});
    host.writeOutput(0x607A, 0, {0x10, 0x27, 0, 0});
    // Clears one flag by hand, which leaves two changed bytes and four unchanged ones in the same
    // PDO.
    host.entry(0x607A, 0, true)->setTransmitted();
    rx.updatePriority();
    // Changed bytes count for the PDO and unchanged ones against it. A negative result ranks it
    // lower but does not stop it from being sent.
    EXPECT_EQ(2 - 4, rx.priority());
    EXPECT_TRUE(rx.needsTransmission());

    EXPECT_EQ(0, rx.transmit());
    ASSERT_TRUE(OrxTest::waitFor([&] { return framesOn(0x205).size() == 1; }));
    // The frame holds the unchanged object too, since a PDO is sent with its whole mapping.
    EXPECT_EQ(std::vector<std::string>{"205#0F 00 10 27 00 00"}, framesOn(0x205));
    EXPECT_FALSE(host.entry(0x6040, 0, true)->changed());
    EXPECT_FALSE(rx.needsTransmission());
}

// Writes a new value into the image while the frame is on its way.
struct CWriteWhileSending
{
    ParloTest::CTestPdoHost* host;
    // Limits the write to the first frame; otherwise the second transmit() would leave the value
    // changed again.
    bool done = false;
    void onTx(const Zub::CCANMsg& msg)
    {
        if (msg.getID() != 0x205 || done)
            return;
        done = true;
        host->writeOutput(0x6040, 0, {0x1F, 0x00});
    }
};

// The first frame holds 0Fh and the callback then stores 1Fh. If the flag were cleared regardless
// after sending, the new value would never go out, so it has to remain set for the second frame.
TEST_F(RemoteRxPDOTest, AValueWrittenDuringTheSendStaysChanged)
{
    CRemoteRxPDO rx(&host, 0, EVENT);
    ASSERT_EQ(0, rx.mapProcessData(2, 0x6040, 0));
    ASSERT_EQ(0, rx.mapProcessData(2, 0x6060, 0));
    host.writeOutput(0x6040, 0, {0x0F, 0x00});
    host.writeOutput(0x6060, 0, {0x01, 0x00});
    CWriteWhileSending writer{&host};
    net.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback(&writer, &CWriteWhileSending::onTx));

    EXPECT_EQ(0, rx.transmit());
    EXPECT_TRUE(host.entry(0x6040, 0, true)->changed());
    EXPECT_FALSE(host.entry(0x6060, 0, true)->changed());
    EXPECT_TRUE(rx.needsTransmission());
    EXPECT_EQ(0, rx.transmit());
    // The callback refers to a local object, so it is removed before that object goes out of
    // scope.
    net.master().setCANTxCallback(Zub::CCANopenBus::MsgCallback());
    EXPECT_FALSE(rx.needsTransmission());
    ASSERT_TRUE(OrxTest::waitFor([&] { return framesOn(0x205).size() == 2; }));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"205#0F 00 01 00", "205#1F 00 01 00"}), framesOn(0x205));
}

// PDO a has two changed and two unchanged bytes, a priority of 0, while b has six changed bytes
// and goes first. Sending b also clears the shared object X, which leaves a with nothing to send.
TEST_F(RemoteRxPDOTest, TransmitListSendsHighestPriorityFirstAndEachEntryOnce)
{
    Zub::CPdoList list;
    auto* a = new CRemoteRxPDO(&host, 0, EVENT);
    auto* b = new CRemoteRxPDO(&host, 1, EVENT);
    list.addItem(a);
    list.addItem(nullptr);
    list.addItem(b);
    ASSERT_EQ(0, a->mapProcessData(2, 0x6040, 0)); // X
    ASSERT_EQ(0, a->mapProcessData(2, 0x6060, 0)); // Y
    ASSERT_EQ(0, b->mapProcessData(2, 0x6040, 0)); // X
    ASSERT_EQ(0, b->mapProcessData(4, 0x607A, 0)); // Z
    host.writeOutput(0x6040, 0, {0x1F, 0x00});
    host.writeOutput(0x607A, 0, {1, 2, 3, 4});

    Zub::CPdoTransmitList transmitList(&list);
    // The null item in the source list is skipped, not counted.
    EXPECT_EQ(2u, transmitList.size());
    EXPECT_EQ(0, transmitList.transmit());
    ASSERT_TRUE(OrxTest::waitFor([&] { return framesOn(0x305).size() == 1; }));
    EXPECT_EQ(std::vector<std::string>{"305#1F 00 01 02 03 04"}, framesOn(0x305));
    EXPECT_TRUE(framesOn(0x205).empty());
    EXPECT_FALSE(a->needsTransmission());
}

TEST_F(RemoteRxPDOTest, TransmitListWithNothingChangedSendsNothing)
{
    Zub::CPdoList list;
    auto* a = new CRemoteRxPDO(&host, 0, EVENT);
    list.addItem(a);
    ASSERT_EQ(0, a->mapProcessData(2, 0x6040, 0));
    Zub::CPdoTransmitList transmitList(&list);
    EXPECT_EQ(0u, transmitList.size());
    EXPECT_EQ(0, transmitList.transmit());
    // A transmit list without a source list is allowed and behaves like an empty one.
    Zub::CPdoTransmitList none(nullptr);
    EXPECT_EQ(0, none.transmit());
    // Give a wrongly sent frame time to show up.
    ASSERT_EQ(0, node.sendNMTRequest(1));
    // The NMT request uses identifier 0 and was issued after the transmit calls, so its arrival
    // marks the point by which a stray PDO would have shown up.
    ASSERT_TRUE(OrxTest::waitFor([&] { return !framesOn(0).empty(); }));
    EXPECT_TRUE(framesOn(0x205).empty());
}

// An RxPDO whose sending can be made to fail.
class CFailingRxPDO : public CRemoteRxPDO
{
public:
    // A failWith of 0 sends normally; another value is returned by transmit() with nothing sent.
    CFailingRxPDO(Zub::IPdoHost* host, unsigned char number, int failWith)
        : CRemoteRxPDO(host, number, Zub::PDO_TRANSMISSION_EVENT_MANUFACTURER), m_failWith(failWith)
    {
    }
    int transmit() override
    {
        // Counted before the outcome is decided, so failed attempts are included.
        ++calls;
        return m_failWith != 0 ? m_failWith : CRemoteRxPDO::transmit();
    }
    std::atomic<int> calls{0};

private:
    int m_failWith;
};

// All mapped bytes are changed, which gives priorities of 4, 2 and 1. The PDOs are added in the
// opposite order, so list order alone could not produce the expected calls.
TEST_F(RemoteRxPDOTest, TransmitListStopsAtTheFirstSendError)
{
    Zub::CPdoList list;
    auto* low = new CFailingRxPDO(&host, 2, 0);
    auto* failing = new CFailingRxPDO(&host, 1, -770);
    auto* high = new CFailingRxPDO(&host, 0, 0);
    list.addItem(low);
    list.addItem(failing);
    list.addItem(high);
    ASSERT_EQ(0, high->mapProcessData(4, 0x607A, 0));
    ASSERT_EQ(0, failing->mapProcessData(2, 0x6040, 0));
    ASSERT_EQ(0, low->mapProcessData(1, 0x6060, 0));
    host.writeOutput(0x607A, 0, {1, 0, 0, 0});
    host.writeOutput(0x6040, 0, {6, 0});
    host.writeOutput(0x6060, 0, {1});

    Zub::CPdoTransmitList transmitList(&list);
    EXPECT_EQ(-770, transmitList.transmit());
    EXPECT_EQ(1, high->calls);
    EXPECT_EQ(1, failing->calls);
    EXPECT_EQ(0, low->calls);
    // The PDO behind the failed one was not tried and keeps its changed data for a later attempt.
    EXPECT_TRUE(low->needsTransmission());
    EXPECT_EQ(1, log.countContaining("Return code  -770"));
}

TEST_F(RemoteRxPDOTest, GetDataCopiesOnlyInsideTheEightBytes)
{
    CRemoteRxPDO rx(&host, 0, EVENT);
    ASSERT_EQ(0, rx.mapProcessData(8, 0x2000, 0));
    host.writeOutput(0x2000, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(0, rx.transmit());

    unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    // Only two bytes remain from offset 6, so the request for three is reported and cut to 7 and
    // 8, and the third buffer byte keeps its AAh.
    rx.getData(buffer, 6, 3);
    EXPECT_EQ(1, log.count("Assertion failed: (8 - Offset) >= DataLen"));
    EXPECT_EQ(7, buffer[0]);
    EXPECT_EQ(8, buffer[1]);
    EXPECT_EQ(0xAA, buffer[2]);

    // An offset beyond the last byte copies nothing, so the buffer still holds the 7 from the call
    // before.
    rx.getData(buffer, 8, 1);
    EXPECT_EQ(1, log.count("Assertion failed: Offset <= 7"));
    EXPECT_EQ(7, buffer[0]);
    rx.getData(nullptr, 0, 1);
    EXPECT_EQ(1, log.count("Assertion failed: pDataBuf"));

    rx.getData(buffer, 1, 2);
    EXPECT_EQ(2, buffer[0]);
    EXPECT_EQ(3, buffer[1]);
}

TEST_F(RemoteRxPDOTest, ConfigurationWritesOnlyWhatDiffersExceptTheCobId)
{
    // Already the value that the first step writes, which shows that the COB-ID is written without
    // being read and compared.
    peer().setU32(0x1400, 1, 0xC0000205);
    peer().setObject(0x1400, 2, {0xFF});
    peer().setObject(0x1600, 0, {0});
    peer().setU32(0x1600, 1, 0);
    CRemoteRxPDO rx(&host, 0, EVENT);
    ASSERT_EQ(0, rx.mapProcessData(2, 0x6040, 0));
    // Drops earlier traffic so that the transcript holds only the requests of writeCfgToDev().
    peer().clearFrames();

    bool changed = false;
    EXPECT_EQ(0, rx.writeCfgToDev(&writer, changed));
    EXPECT_TRUE(changed);
    // The PDO is first switched off through bit 31 and enabled again only in the last step, so the
    // node does not use a half-written mapping. The entry count is read before the entries, where
    // 0 already matches, and again after them, when it has to become 1.
    const std::vector<std::string> expected{
        "W 1400/01 C0000205",
        "R 1400/02", "W 1400/02 FE",
        "R 1600/00",
        "R 1600/01", "W 1600/01 60400010",
        "R 1600/00", "W 1600/00 01",
        "W 1400/01 40000205",
    };
    EXPECT_EQ(expected, sdoTranscript(peer().requests()));
    EXPECT_EQ((std::vector<unsigned char>{0x05, 0x02, 0x00, 0x40}), peer().object(0x1400, 1));
}

TEST_F(RemoteRxPDOTest, ConfigurationStopsAtTheFirstError)
{
    peer().setObject(0x1400, 2, {0xFE});
    // Makes the read of the entry count fail halfway through the sequence.
    peer().removeObject(0x1600, 0);
    CRemoteRxPDO rx(&host, 0, EVENT);
    ASSERT_EQ(0, rx.mapProcessData(2, 0x6040, 0));
    peer().clearFrames();

    bool changed = false;
    EXPECT_EQ(-ZUB_ERR_SDO_NO_OBJECT, rx.writeCfgToDev(&writer, changed));
    // The transmission type already matched, and the unconditional COB-ID write does not count as
    // a change.
    EXPECT_FALSE(changed);
    // The final write that would enable the PDO is absent, so after an error it stays switched off
    // on the node.
    const std::vector<std::string> expected{"W 1400/01 C0000205", "R 1400/02", "R 1600/00"};
    EXPECT_EQ(expected, sdoTranscript(peer().requests()));
}

TEST_F(RemoteRxPDOTest, PdoOnTheSdoServersIdentifierIsNeitherSentNorConfigured)
{
    CRemoteRxPDO rx(&host, 4, EVENT); // default 605h: the node's SDO requests
    ASSERT_EQ(0, rx.mapProcessData(2, 0x6040, 0));
    host.writeOutput(0x6040, 0, {0x0F, 0});
    // The output has changed, yet the restricted identifier keeps the PDO from being due.
    EXPECT_FALSE(rx.needsTransmission());
    EXPECT_EQ(-ZUB_ERR_EINVAL, rx.transmit());
    bool changed = false;
    peer().clearFrames();
    EXPECT_EQ(-ZUB_ERR_EINVAL, rx.writeCfgToDev(&writer, changed));
    EXPECT_EQ(-ZUB_ERR_EINVAL, rx.writePdoValid(true));
    // The calls fail before any SDO request is made, so the node's configuration is untouched.
    EXPECT_TRUE(peer().requests().empty());

    rx.setCOBID(0x40000285);
    // The refused transmit() did not clear the changed flag, so the same value is still waiting
    // once the identifier is usable.
    EXPECT_TRUE(rx.needsTransmission());
    EXPECT_EQ(0, rx.transmit());
    ASSERT_TRUE(OrxTest::waitFor([&] { return framesOn(0x285).size() == 1; }));
    EXPECT_TRUE(framesOn(0x605).empty());
}

} // namespace

} // namespace RemoteRxPDOTests
