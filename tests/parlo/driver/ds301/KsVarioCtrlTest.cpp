// The KS Vario controller against a test SDO server holding its objects:
// channel-multiplexed frames in both directions, the send queue, channel
// checks, the mapping and configuration readers, and the default set-up.
#include "parlo/driver/ds301/KsVarioCtrl.h"

#include "parlo/device/ProcessDataImage.h"
#include "parlo/driver/ds301/KsVarioCmRemoteRxPDO.h"
#include "parlo/driver/ds301/KsVarioCmRemoteTxPDO.h"
#include "parlo/driver/ds301/KsVarioMappingEntry.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/KsVarioTestPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

using namespace Zub;
using ParloTest::ksVarioFrame;

namespace {

// 0x180 + node ID 5: the COB-ID of the frames the peer sends, under which the master registers the
// controller's TxPDO. Tx and Rx are named from the device's side.
constexpr unsigned int TX_ID = 0x185;

// Counts the change notifications a logical device passes on.
struct CChangeCounter
{
    // Ignores which object changed, since the tests need just the number of calls. The counter is
    // atomic because a notification may come from another thread than the one reading it.
    void onChange(const CObjDicIndex&) { ++count; }
    std::atomic<int> count{0};
};

class KsVarioTest : public ParloTest::DeviceNetworkTest
{
protected:
    // The controller is still alive while the base tears down. A test may already have destroyed
    // it; the reset then does nothing.
    void TearDown() override
    {
        ParloTest::DeviceNetworkTest::TearDown();
        ctrl.reset();
    }

    // Builds the controller without initialising the device. A test can thus still change the
    // peer's objects, or leave out initCommParam altogether.
    CKsVarioCtrl& controller(unsigned char channels)
    {
        ctrl.reset(new CKsVarioCtrl(device.get(), channels));
        return *ctrl;
    }
    // The controller on a peer with its default multiplexed PDOs, set up as
    // the master node does it.
    CKsVarioCtrl& joined(unsigned char channels)
    {
        // The peer's objects have to exist before initCommParam, which reads the PDO mapping and
        // the channels' current values from them.
        ParloTest::serveKsVario(peer(), channels);
        CKsVarioCtrl& created = controller(channels);
        EXPECT_EQ(device->initCommParam(), 0);
        // Until this call the TxPDO is not a listener of the bus, and received frames would not
        // reach the channels.
        device->registerListenersToBus();
        return created;
    }
    // Starts the node and then forgets all traffic so far, so tx and accesses() show just what the
    // test does itself. The state matters as well: an operational controller answers reads of
    // mapped values from the process image instead of by SDO.
    void operational()
    {
        ASSERT_EQ(device->start(true), 0);
        tx.clear();
        peer().clearFrames();
    }
    // Gives null both when there is no PDO and when the first one is an ordinary, not multiplexed,
    // PDO. Tests use that to tell the kinds apart.
    CKsVarioCmRemoteRxPDO* rxPdo() { return dynamic_cast<CKsVarioCmRemoteRxPDO*>(pdo(CLogicalDevice::RX_PDO)); }
    CKsVarioCmRemoteTxPDO* txPdo() { return dynamic_cast<CKsVarioCmRemoteTxPDO*>(pdo(CLogicalDevice::TX_PDO)); }
    IPDO* pdo(CLogicalDevice::ePdoType type)
    {
        const CPdoList* list = ctrl->pdoList(type);
        return list->isEmpty() ? nullptr : list->at(0);
    }
    // Channels count from 0 here and from 1 on the device: channel 2 is sub-index 3 and channel
    // byte 0x03.
    short processValue(unsigned char channel)
    {
        short value = -1;
        EXPECT_EQ(ctrl->readProcessValue(channel, value), 0);
        return value;
    }
    // Stores a set point (object 0x2476) in the image and queues its channel, but leaves the
    // sending to a later transmitProcessData.
    int writeLater(unsigned char channel, unsigned short value)
    {
        return ctrl->writeProcData(&value, 2, 0x2476, CKsVarioCtrl::toDevChannel(channel), TRANSMIT_LATER,
                                   ENDIAN_CANOPEN);
    }

    std::unique_ptr<CKsVarioCtrl> ctrl;
};

} // namespace

TEST_F(KsVarioTest, AReceivedFrameUpdatesTheChannelItNamesAndNothingElse)
{
    joined(8);
    ASSERT_NE(txPdo(), nullptr);
    ASSERT_TRUE(net.master().isListenerRegistered(txPdo()));
    CChangeCounter changes;
    ctrl->setProcDataChangeCallback(CLogicalDevice::ProcDataChangeCallback(&changes, &CChangeCounter::onChange));
    operational();
    ParloTest::CDiagCapture diag;

    // Channel byte 3 means channel 2. The second byte, 0xEE here, has no effect, and the values
    // follow with the low byte first: 34 12 is 0x1234 and 78 56 is 0x5678.
    ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x03, 0xEE, 0x34, 0x12, 0x78, 0x56})), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return processValue(2) == 0x1234; }));
    unsigned status = 0;
    EXPECT_EQ(ctrl->readStatus(2, status), 0);
    EXPECT_EQ(status, 0x5678u);

    // Channel 9 of 8, channel 0 and a frame shorter than the mapping, then a
    // marker that shows when all were handled.
    ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x09, 0x00, 0x11, 0x11, 0x22, 0x22})), 0);
    ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x00, 0x00, 0x11, 0x11, 0x22, 0x22})), 0);
    ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x02, 0x00, 0x11, 0x11})), 0);
    ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x01, 0x00, 0x01, 0x00, 0x02, 0x00})), 0);
    // Frames are handled in the order sent, so once the marker's value shows, the three bad frames
    // before it have been dealt with and the checks below need no further wait.
    ASSERT_TRUE(OrxTest::waitFor([&] { return processValue(0) == 1; }));
    EXPECT_EQ(processValue(1), 0) << "the short frame left channel 1 as it was";
    EXPECT_EQ(processValue(2), 0x1234);
    EXPECT_EQ(processValue(7), 0);
    EXPECT_EQ(diag.countContaining("Rx channel number 8 out of bounds"), 1);
    // The channel byte is lowered by 1 in 8 bits, so 0 becomes 255 and fails the same bounds check
    // as 9, which becomes 8.
    EXPECT_EQ(diag.countContaining("Rx channel number 255 out of bounds"), 1);
    EXPECT_EQ(diag.countContaining("Rx frame of 4 bytes shorter than the mapped 6 bytes"), 1);
    EXPECT_EQ(changes.count.load(), 0) << "multiplexed frames announce no change";
    EXPECT_TRUE(accesses().empty()) << "values of an operational controller come from the image";
}

TEST_F(KsVarioTest, WritingAChannelSendsOneFrameWithThatChannelsValues)
{
    ParloTest::serveKsVario(peer(), 8);
    // Set before initCommParam, which reads the channels' current values. The first frame for
    // channel 4 must carry this control word although just the set point is written; a zero there
    // would overwrite the device's value.
    peer().setU16(0x25DF, 5, 0xABCD);
    controller(8);
    ASSERT_EQ(device->initCommParam(), 0);
    ASSERT_NE(rxPdo(), nullptr);
    // Two bytes of channel field plus two mapped objects of two bytes.
    EXPECT_EQ(rxPdo()->getDataLen(), 6);
    operational();

    EXPECT_EQ(ctrl->writeSetpoint(4, 0x0102), 0);
    // COB-ID 0x200 + 5, channel byte 4 + 1, a zero byte, set point 0x0102 and control word 0xABCD,
    // both with the low byte first.
    EXPECT_EQ(tx.pdoTexts(), std::vector<std::string>{"205#05 00 02 01 CD AB"});
    EXPECT_EQ(ctrl->writeCtrlword(4, 0x0001), 0);
    EXPECT_EQ(ctrl->writeSetpoint(0, -2), 0);
    // The second frame repeats the set point written before along with the new control word, as a
    // frame carries all mapped values of its channel. In the third, -2 goes out as 0xFFFE.
    EXPECT_EQ(tx.pdoTexts(),
              (std::vector<std::string>{"205#05 00 02 01 CD AB", "205#05 00 02 01 01 00", "205#01 00 FE FF 00 00"}));
    EXPECT_TRUE(rxPdo()->pendingChannels().empty());
    EXPECT_TRUE(OrxTest::waitFor([&] { return peer().frames().size() >= 3; }));

    short setpoint = 0;
    EXPECT_EQ(ctrl->readSetpoint(4, setpoint), 0) << "the set point is always read from the device";
    EXPECT_EQ(accesses(), std::vector<std::string>{"R2476/05"});
    // Object 0x24C5 is not in the RxPDO, so the write falls back to SDO at sub-index 3 + 1, with
    // 50 = 0x32.
    EXPECT_EQ(ctrl->writeManualControlValue(3, 50), 0) << "not mapped: by SDO";
    EXPECT_EQ(accesses(), (std::vector<std::string>{"R2476/05", "W24C5/04=0032"}));
}

TEST_F(KsVarioTest, AQueuedChannelGoesOnceInOrderAndStaysQueuedWhenTheSendFails)
{
    joined(8);
    operational();
    CKsVarioCmRemoteRxPDO* rx = rxPdo();
    ASSERT_NE(rx, nullptr);
    ASSERT_EQ(writeLater(4, 0x1111), 0);
    ASSERT_EQ(writeLater(1, 0x2222), 0);
    ASSERT_EQ(writeLater(4, 0x3333), 0);
    // The second write to channel 4 replaces its value but neither adds an entry nor moves it
    // behind channel 1.
    EXPECT_EQ(rx->pendingChannels(), (std::vector<unsigned char>{4, 1}));
    EXPECT_TRUE(tx.pdoTexts().empty());
    rx->updatePriority();
    EXPECT_EQ(rx->priority(), -6) << "the channel field and two objects";

    net.master().close();
    // A failed send must leave the queue as it was. Dropping an entry here would lose the value
    // without a trace, as nothing else would send it again.
    EXPECT_EQ(ctrl->transmitProcessData(), -819);
    EXPECT_EQ(rx->pendingChannels(), (std::vector<unsigned char>{4, 1}));
    ASSERT_EQ(net.master().connectToNetwork(Zub::eBaudRate(7)), 0);

    EXPECT_EQ(ctrl->transmitProcessData(), 0);
    // Channel 4 goes first and carries just its latest value 0x3333; the overwritten 0x1111 does
    // not appear on the bus.
    EXPECT_EQ(tx.pdoTexts(), (std::vector<std::string>{"205#05 00 33 33 00 00", "205#02 00 22 22 00 00"}));
    EXPECT_TRUE(rx->pendingChannels().empty());
    // With nothing queued the call succeeds and sends nothing, so the frame count stays at 2.
    EXPECT_EQ(ctrl->transmitProcessData(), 0);
    EXPECT_EQ(tx.pdoTexts().size(), 2u);
}

TEST_F(KsVarioTest, ChannelsBeyondTheCountAndGroupsAboveSixAreRefusedBeforeTheBus)
{
    ParloTest::serveKsVario(peer(), 8);
    CKsVarioCtrl& vario = controller(8);
    ParloTest::CDiagCapture diag;
    short value = 0;
    unsigned status = 0;
    unsigned short word = 0;
    unsigned char byte = 0;
    bool flag = false;
    // Wraps the channel operations in one signature, so that the same bad channels can be tried on
    // all of them.
    const std::function<int(unsigned char)> operations[] = {
        [&](unsigned char c) { return vario.readSetpoint(c, value); },
        [&](unsigned char c) { return vario.writeSetpoint(c, 1); },
        [&](unsigned char c) { return vario.readProcessValue(c, value); },
        [&](unsigned char c) { return vario.readPIDControlValue(c, value); },
        [&](unsigned char c) { return vario.writeManualControlValue(c, 1); },
        [&](unsigned char c) { return vario.readStatus(c, status); },
        [&](unsigned char c) { return vario.readCtrlword(c, word); },
        [&](unsigned char c) { return vario.writeCtrlword(c, 1); },
        [&](unsigned char c) { return vario.readAlarmStatus(c, byte); },
        [&](unsigned char c) { return vario.readAnalogInFail(c, flag); },
        [&](unsigned char c) { return vario.readInputStatus(c, flag); },
    };
    // With 8 channels, 8 is the first one refused. 30 equals the 0x1E of the logged assertion and
    // is refused by the channel count, while 255 fails the assertion itself.
    for (const auto& operation : operations)
        for (unsigned char channel : {8, 30, 255})
            EXPECT_EQ(operation(channel), -513) << int(channel);
    EXPECT_EQ(vario.readGroupAlarm(7, word), -513);
    EXPECT_EQ(vario.readGroupAlarm(255, word), -513);
    EXPECT_TRUE(tx.texts().empty()) << "nothing reached the bus";
    EXPECT_GE(diag.countContaining("Channel <= 0x1E"), 9) << "channel 255 is logged as the assertion first";
    EXPECT_EQ(diag.countContaining("AlarmGroup <= 6"), 2);

    // Channel 7 is the last valid one and reaches sub-index 8, which shows that the check does not
    // cut off one channel too many.
    EXPECT_EQ(vario.readSetpoint(7, value), 0);
    EXPECT_EQ(accesses(), std::vector<std::string>{"R2476/08"});
}

TEST_F(KsVarioTest, AlarmAndStatusWordsGiveTheChannelsPart)
{
    ParloTest::serveKsVario(peer(), 30);
    CKsVarioCtrl& vario = controller(30);
    // Two neighbouring channels share one alarm word: channel 6 reads the low byte 0xAA, channel 7
    // the high byte 0xBB.
    peer().setU16(0x23AA, 0, 0xBBAA);
    peer().setU16(0x22D4, 0, 0xFFFF);
    peer().setU16(0x25C2, 4, 0x0008);
    peer().setU16(0x24D6, 2, 0xFEDC);
    unsigned char alarm = 0;
    EXPECT_EQ(vario.readAlarmStatus(6, alarm), 0);
    EXPECT_EQ(alarm, 0xAA);
    EXPECT_EQ(vario.readAlarmStatus(7, alarm), 0);
    EXPECT_EQ(alarm, 0xBB);
    // Starts as true, so the false expected for channel 20 has to be written by the call. With all
    // 16 bits of the word set, a bit number that wrapped around would give true.
    bool flag = true;
    EXPECT_EQ(vario.readAnalogInFail(20, flag), 0);
    EXPECT_FALSE(flag) << "a 16-bit word has no bit 20";
    EXPECT_EQ(vario.readAnalogInFail(15, flag), 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(vario.readInputStatus(3, flag), 0);
    EXPECT_TRUE(flag);
    unsigned status = 0;
    EXPECT_EQ(vario.readStatus(1, status), 0);
    // Read as a signed 16-bit value, 0xFEDC would widen to 0xFFFFFEDC.
    EXPECT_EQ(status, 0xFEDCu) << "widened without sign";
    unsigned char any = 1;
    EXPECT_EQ(vario.readGroupAlarms(any), 0);
    EXPECT_EQ(any, 0);
    peer().setU16(0x25C4, 1, 0x0004);
    EXPECT_EQ(vario.readGroupAlarms(any), 0);
    // The result is a plain 0 or 1 and not the word read, which is 4 here.
    EXPECT_EQ(any, 1);
    // The node was not started, so each call costs one SDO upload. Channel 20 reads its word as
    // well, although that word has no bit for it.
    EXPECT_EQ(accesses(), (std::vector<std::string>{"R23AA/00", "R23AA/00", "R22D4/00", "R22D4/00", "R25C2/04",
                                                    "R24D6/02", "R25C4/01", "R25C4/01"}));
}

namespace {

// One mapping served by the peer and the objects expected from it. An entry holds index, sub-index
// and bit length: 0x24C00110 is 0x24C0 sub 1 with 0x10 = 16 bits.
struct CMappingCase
{
    // Becomes part of the test's name, so it has to be unique and free of spaces and punctuation.
    const char* name;
    std::vector<unsigned int> mapping;
    std::vector<unsigned short> objects; // mapped after the channel field
};

class KsVarioMappingTest : public KsVarioTest, public ::testing::WithParamInterface<CMappingCase>
{
};

} // namespace

TEST_P(KsVarioMappingTest, TheDevicesMappingIsReadFromSubTwoOn)
{
    const CMappingCase& c = GetParam();
    ParloTest::serveKsVario(peer(), 4);
    // Replaces the mapping that serveKsVario put there, and so has to come after it and before
    // initCommParam reads it.
    ParloTest::serveMapping(peer(), 0x1A00, c.mapping);
    controller(4);
    ASSERT_EQ(device->initCommParam(), 0);
    CKsVarioCmRemoteTxPDO* pdo = txPdo();
    ASSERT_NE(pdo, nullptr);
    // The channel field counts as a mapped object, hence the extra 1. It is entry 0, and the
    // channel objects start at entry 1.
    ASSERT_EQ(pdo->mappedObjectCount(), c.objects.size() + 1);
    for (std::size_t i = 0; i < c.objects.size(); ++i) {
        CKsVarioMappingEntry* entry = pdo->channelMappingEntry(static_cast<unsigned char>(i + 1));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->objDicIndex(), c.objects[i]);
        // The channel field fills bytes 0 and 1, so the 16-bit objects begin at bytes 2, 4 and 6.
        EXPECT_EQ(entry->byteOffset(), 2 + 2 * i);
        EXPECT_EQ(entry->mappingValue(), unsigned(c.objects[i]) << 16 | 0x0110u);
        // Checks sub-index 4, the last of the four channels, although the mapping names just
        // sub-index 1: the image has to hold the object for the other channels too.
        EXPECT_TRUE(device->processDataImage()->containsProcDataEntry(c.objects[i], 4,
                                                                      CProcessDataImage::PROCDATA_INPUT));
    }
    EXPECT_EQ(pdo->mappingEntry(static_cast<unsigned char>(c.objects.size() + 1)), nullptr);
}

// In the second case the repeated channel field must take no room: 0x24C0 stays at byte 2 and two
// objects are counted. The third case fills the frame exactly, 2 + 3 * 2 = 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Mappings, KsVarioMappingTest,
    ::testing::Values(CMappingCase{"ThreeEntries", {0x2FFE0010, 0x24C00110, 0x24D60110}, {0x24C0, 0x24D6}},
                      CMappingCase{"ChannelFieldSkipped", {0x2FFE0010, 0x2FFE0010, 0x24C00110}, {0x24C0}},
                      CMappingCase{"FullFrame", {0x2FFE0010, 0x24C00110, 0x24D60110, 0x24BF0110},
                                   {0x24C0, 0x24D6, 0x24BF}}),
    [](const ::testing::TestParamInfo<CMappingCase>& info) { return std::string(info.param.name); });

TEST_F(KsVarioTest, AMappingBeyondTheFrameStoresNothingBeyondIt)
{
    ParloTest::serveKsVario(peer(), 4);
    // Five entries of two bytes make 10 bytes, while a CAN frame holds 8. The first four fit and
    // are kept; 0x24C5 must leave nothing in the PDO or the image.
    ParloTest::serveMapping(peer(), 0x1A00, {0x2FFE0010, 0x24C00110, 0x24D60110, 0x24BF0110, 0x24C50110});
    controller(4);
    EXPECT_EQ(device->initCommParam(), 0) << "a node whose PDOs cannot be read still joins";
    CKsVarioCmRemoteTxPDO* pdo = txPdo();
    ASSERT_NE(pdo, nullptr);
    EXPECT_EQ(pdo->mappedObjectCount(), 4);
    EXPECT_FALSE(device->processDataImage()->containsProcDataEntry(0x24C5, 1, CProcessDataImage::PROCDATA_INPUT));
    EXPECT_EQ(pdo->mapChannelProcessData(2, 0x24C5), -1038) << "no fifth entry";

    // The same overflow read directly from a second PDO: initCommParam above returned 0 in spite
    // of it, while readMappingFromDev reports -1038 itself.
    ParloTest::serveMapping(peer(), 0x1A01, {0x2FFE0010, 0x24BF0110, 0x24C00110, 0x24D60110, 0x24C50110});
    CKsVarioCmRemoteTxPDO* second = ctrl->createRemoteTxPDO(1, 0);
    EXPECT_EQ(second->readMappingFromDev(), -1038);
    EXPECT_EQ(second->mappedObjectCount(), 4);
    EXPECT_EQ(second->channelMappingEntry(3)->objDicIndex(), 0x24D6);

    CKsVarioCmRemoteRxPDO* rx = rxPdo();
    ASSERT_NE(rx, nullptr);
    ASSERT_EQ(rx->mappedBytes(), 6);
    // The first argument is the length in bytes. Four bytes do not fit behind the six in use, and
    // the refusal must leave the mapping untouched, so that a two-byte object can still fill the
    // frame to 8.
    EXPECT_EQ(rx->mapChannelProcessData(4, 0x24C5), -1038) << "bytes 6 to 9 would pass the frame";
    EXPECT_EQ(rx->mappedObjectCount(), 3);
    EXPECT_EQ(rx->mapChannelProcessData(2, 0x24C5), 0);
    EXPECT_EQ(rx->getDataLen(), 8);
}

TEST_F(KsVarioTest, AMappingWithoutEntriesOrChannelFieldGivesOrdinaryPdos)
{
    ParloTest::serveKsVario(peer(), 4);
    ParloTest::serveMapping(peer(), 0x1A00, {});
    // The first entry is object 0x2476 and not the channel field 0x2FFE, so there is nothing to
    // select a channel by and the PDO is handled as an ordinary one.
    ParloTest::serveMapping(peer(), 0x1600, {0x24760110});
    controller(4);
    ASSERT_EQ(device->initCommParam(), 0);
    EXPECT_NE(dynamic_cast<CRemoteTxPDO*>(pdo(CLogicalDevice::TX_PDO)), nullptr);
    EXPECT_EQ(txPdo(), nullptr);
    EXPECT_EQ(rxPdo(), nullptr);
    EXPECT_EQ(pdo(CLogicalDevice::RX_PDO)->mappedObjectCount(), 1) << "an ordinary mapping of 2476h sub 1";
}

TEST_F(KsVarioTest, TheDefaultSetUpCarriesWhatTheChannelOperationsUseAndWritesInOrder)
{
    ParloTest::serveKsVario(peer(), 4);
    // Bit 31 of the COB-ID marks a PDO as not in use. Together with the zeroed mappings the peer
    // looks like a device that has not been configured yet.
    peer().setU32(0x1400, 1, 0x80000205);
    peer().setObject(0x1400, 2, {0});
    ParloTest::serveMapping(peer(), 0x1600, {0, 0, 0});
    peer().setU32(0x1800, 1, 0x80000185);
    peer().setObject(0x1800, 2, {0});
    ParloTest::serveMapping(peer(), 0x1A00, {0, 0, 0});
    // Makes initCommParam write the controller's default mapping to the device instead of taking
    // over the device's own.
    device->setInitPdoMappingFromDev(false);
    controller(4);
    ASSERT_EQ(device->initCommParam(), 0);

    std::vector<std::string> writes;
    for (const std::string& access : accesses())
        if (access[0] == 'W')
            writes.push_back(access);
    // Bit 31 is cleared in both COB-IDs, which enables the PDOs. A mapping's count is set to 0
    // before its entries change and to 3 after them, as CANopen requires a mapping to be switched
    // off while it is rewritten. The inhibit time 0x2710 is 10000 steps of 100 µs, thus 1 s.
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "W1400/01=40000205", "W1400/02=FE", "W1600/00=00", "W1600/01=2FFE0010",
                          "W1600/02=24760110", "W1600/03=25DF0110", "W1600/00=03", "W1800/01=40000185",
                          "W1800/02=FE", "W1800/03=2710", "W1A00/00=00", "W1A00/01=2FFE0010", "W1A00/02=24C00110",
                          "W1A00/03=24D60110", "W1A00/00=03"}));
    EXPECT_EQ(accesses().front(), "R24C0/01") << "each channel's current values are read while mapping";
    EXPECT_EQ(txPdo()->getInhibitTime(), CKsVarioCtrl::DEFAULT_TX_INHIBIT_TIME);

    EXPECT_FALSE(net.master().isListenerRegistered(txPdo())) << "filed with the node's listeners";
    device->registerListenersToBus();
    EXPECT_TRUE(net.master().isListenerRegistered(txPdo()));

    operational();
    EXPECT_EQ(ctrl->writeSetpoint(1, 7), 0);
    EXPECT_EQ(ctrl->writeCtrlword(3, 0x0100), 0);
    EXPECT_EQ(tx.pdoTexts(), (std::vector<std::string>{"205#02 00 07 00 00 00", "205#04 00 00 00 00 01"}));
    ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x04, 0x00, 0x2C, 0x01, 0x05, 0x00})), 0);
    // 2C 01 is 0x012C = 300, sent under channel byte 4 for channel 3.
    ASSERT_TRUE(OrxTest::waitFor([&] { return processValue(3) == 300; }));
    unsigned status = 0;
    EXPECT_EQ(ctrl->readStatus(3, status), 0);
    EXPECT_EQ(status, 5u);
    EXPECT_TRUE(accesses().empty()) << "no channel operation of the default PDOs went by SDO";

    // Gone before its node: nothing of it stays on the bus.
    ASSERT_EQ(net.master().listener(TX_ID), txPdo());
    ctrl.reset();
    EXPECT_EQ(net.master().listener(TX_ID), nullptr);
}

// Two writers, a reader and the incoming frames work on the same controller at once. The writers
// use channels 1 and 6 and the frames channel 2, so the final value of a channel has one source
// and can be predicted.
TEST_F(KsVarioTest, ClientThreadsAndReceivedFramesShareTheChannelsSafely)
{
    joined(8);
    operational();
    constexpr int WRITES = 40;
    std::atomic<bool> failed{false};
    std::vector<std::thread> writers;
    for (unsigned char channel : {1, 6})
        writers.emplace_back([&, channel] {
            for (int i = 1; i <= WRITES; ++i)
                if (ctrl->writeSetpoint(channel, static_cast<short>(100 * channel + i)) != 0)
                    failed = true;
        });
    std::thread reader([&] {
        for (int i = 0; i < WRITES; ++i) {
            short value = 0;
            if (ctrl->readProcessValue(2, value) != 0)
                failed = true;
        }
    });
    for (unsigned char i = 1; i <= WRITES; ++i)
        ASSERT_EQ(peer().send(ksVarioFrame(TX_ID, {0x03, 0x00, i, 0x00, 0x00, 0x00})), 0);
    for (auto& writer : writers)
        writer.join();
    reader.join();
    EXPECT_FALSE(failed.load());
    ASSERT_TRUE(OrxTest::waitFor([&] { return processValue(2) == WRITES; }));
    // A queue entry left here would mean that a writer returned without its channel having been
    // sent.
    EXPECT_TRUE(rxPdo()->pendingChannels().empty());

    // The last frame of each channel carries its last value.
    for (unsigned char channel : {1, 6}) {
        std::string last;
        // The channel byte is the channel number plus 1. One leading zero is enough, as 2 and 7
        // have a single digit.
        const std::string prefix = "205#0" + std::to_string(channel + 1);
        for (const std::string& frame : tx.pdoTexts())
            if (frame.compare(0, prefix.size(), prefix) == 0)
                last = frame;
        // Channel 1 ends at 140 = 0x008C and gives "205#02 00 8C 00 00 00"; channel 6 ends at 640
        // = 0x0280 and gives "205#07 00 80 02 00 00". An older value sent after a newer one would
        // show up here.
        const int value = 100 * channel + WRITES;
        char expected[32];
        std::snprintf(expected, sizeof expected, "%s 00 %02X %02X 00 00", prefix.c_str(), value & 0xFF, value >> 8);
        EXPECT_EQ(last, expected);
    }
}
