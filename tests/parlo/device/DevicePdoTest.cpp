// A remote device with its PDOs on a simulated node: discovery when it joins
// the network, received TxPDOs into the image, RxPDOs out of it.
#include "parlo/device/LogicalDevice.h"

#include "parlo/device/ProcessDataImage.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/PdoList.h"
#include "parlo/pdo/RemoteRxPDO.h"
#include "parlo/pdo/RemoteTxPDO.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/device/DeviceNetwork.h"
#include "tests/parlo/device/RecordingDevice.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/FrameText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ParloTest::CJournal;
using Zub::CLogicalDevice;
using ParloTest::CRecordingDevice;
using ParloTest::DeviceNetworkTest;

using ParloTest::dataFrame;

// Node 5 with one RxPDO and one TxPDO in use, and one RxPDO switched off.
class DevicePdoTest : public DeviceNetworkTest
{
protected:
    // The base fixture has created the remote device by now, so the logical device can attach to
    // it as number 0.
    DevicePdoTest() : logical(device.get(), 0, journal, "drive") {}

    void SetUp() override
    {
        // The base comes first, as it connects the network and files the device. The objects set
        // below lie ready until initCommParam() reads them. 1401h has bit 31 set, which switches
        // that PDO off, and 1402h is left out so that the search for RxPDOs ends there.
        DeviceNetworkTest::SetUp();
        peer().setU32(0x1400, 1, 0x205);
        peer().setU32(0x1401, 1, 0x80000305);
        peer().setObject(0x1600, 0, {1});
        // A mapping entry packs index, subindex and length in bits: 60400010h is 6040h/00 with 10h
        // = 16 bits, 60640020h is 6064h/00 with 32 bits.
        peer().setU32(0x1600, 1, 0x60400010);
        peer().setU32(0x1800, 1, 0x40000185);
        peer().setObject(0x1A00, 0, {2});
        peer().setU32(0x1A00, 1, 0x60410010);
        peer().setU32(0x1A00, 2, 0x60640020);
        peer().setU16(0x6040, 0, 0x0006);
        peer().setU16(0x6041, 0, 0x0231);
        peer().setU32(0x6064, 0, 5);
    }

    // Set-up in the master node's order.
    void joinNetwork()
    {
        // Reads the PDOs from the node first, because registering the listeners needs to know
        // which TxPDO identifiers to file. A failed ASSERT leaves this helper but not the test
        // that called it.
        ASSERT_EQ(0, device->initCommParam());
        ASSERT_EQ(0, device->initGuarding());
        device->registerListenersToBus();
    }

    // Hands over the two bytes of value in CANopen byte order. The time argument decides whether
    // they wait in the image for transmitProcessData() or leave at once.
    void writeControlWord(unsigned short value, Zub::eTimeOfTransmission time)
    {
        ASSERT_EQ(0, logical.writeProcData(&value, 2, 0x6040, 0, time, Zub::ENDIAN_CANOPEN));
    }

    // Declared before logical, which writes into it, so that it is built earlier and destroyed
    // later.
    CJournal journal;
    CRecordingDevice logical;
};

TEST_F(DevicePdoTest, JoiningReadsPdosThenOutputsThenInputs)
{
    ParloTest::CDiagCapture diag;
    ASSERT_EQ(0, device->initCommParam());
    // The refused read of 1402h/01 ends the RxPDOs and that of 1801h/01 the TxPDOs. 1401h is
    // switched off, so its mapping at 1601h is not read. After the PDOs come the current values of
    // the mapped objects, the output 6040h before the inputs.
    EXPECT_EQ((std::vector<std::string>{"R1400/01", "R1401/01", "R1402/01", "R1600/00", "R1600/01", "R1800/01",
                                        "R1801/01", "R1A00/00", "R1A00/01", "R1A00/02", "R6040/00", "R6041/00",
                                        "R6064/00"}),
              accesses());
    // The end of the PDOs is no error.
    EXPECT_EQ(0, diag.countContaining("Return code "));
    // The switched-off PDO at 1401h still counts, as the list keeps its place.
    EXPECT_EQ(2, logical.pdoList(CLogicalDevice::RX_PDO)->size());
    EXPECT_EQ(1, logical.pdoList(CLogicalDevice::TX_PDO)->size());
    Zub::CProcessDataImage* image = device->processDataImage();
    EXPECT_TRUE(image->containsProcDataEntry(0x6040, 0, Zub::CProcessDataImage::PROCDATA_OUTPUT));
    EXPECT_TRUE(image->containsProcDataEntry(0x6041, 0, Zub::CProcessDataImage::PROCDATA_INPUT));
    EXPECT_TRUE(image->containsProcDataEntry(0x6064, 0, Zub::CProcessDataImage::PROCDATA_INPUT));

    // A second call on an initialized device succeeds without a single SDO request.
    peer().clearFrames();
    EXPECT_EQ(0, device->initCommParam());
    EXPECT_TRUE(peer().requests().empty());
}

TEST_F(DevicePdoTest, UnreadablePdosStillLetTheSetUpGoOn)
{
    // The very first request is refused with a general error instead of "object does not exist",
    // so discovery sees a failure and not the normal end of the list.
    ParloTest::CSdoStep refuse;
    refuse.action = ParloTest::CSdoStep::ABORT;
    refuse.abortCode = 0x08000000; // general error
    peer().script({refuse});
    EXPECT_EQ(0, device->initCommParam());
    EXPECT_TRUE(device->isInitialized());
    // No TxPDO reading after the RxPDOs failed; the image has nothing to fill.
    EXPECT_EQ((std::vector<std::string>{"R1400/01"}), accesses());
    EXPECT_EQ(0, logical.pdoList(CLogicalDevice::TX_PDO)->size());
}

TEST_F(DevicePdoTest, ReceivedTxPdosReachTheImageAndTheLogicalDevice)
{
    joinNetwork();
    ASSERT_EQ(0, device->start(true));
    // NMT command 01h, start, addressed to node 5.
    EXPECT_EQ("000#01 05", tx.texts().back());

    // Six bytes as mapped, low byte first: 37 02 is the status word 0237h, and 10 27 00 00 is
    // 2710h = 10000 for the position.
    ASSERT_EQ(0, peer().send(dataFrame(0x185, {0x37, 0x02, 0x10, 0x27, 0x00, 0x00})));
    // Frames are handled on another thread, so the test waits for the journal instead of reading
    // it straight after sending.
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 2; }));
    EXPECT_EQ((std::vector<std::string>{"drive 6041/00", "drive 6064/00"}), journal.lines());

    unsigned short status = 0;
    unsigned int position = 0;
    EXPECT_EQ(0, logical.readProcData(&status, 2, 0x6041, 0, Zub::ENDIAN_CANOPEN,
                                      Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0, logical.readProcData(&position, 4, 0x6064, 0, Zub::ENDIAN_CANOPEN,
                                      Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0x0237, status);
    EXPECT_EQ(10000u, position);

    // The same bytes, a short frame and a remote request change nothing. A
    // marker frame with one new value shows when they were all handled.
    ASSERT_EQ(0, peer().send(dataFrame(0x185, {0x37, 0x02, 0x10, 0x27, 0x00, 0x00})));
    // One byte where six are mapped. Had it been applied, the low byte of the status word would
    // have become 40h.
    ASSERT_EQ(0, peer().send(dataFrame(0x185, {0x40})));
    Zub::CCANMsg request(0x185, 6);
    request.setRTR(true);
    ASSERT_EQ(0, peer().send(request));
    // Frames are handled in the order sent, so any journal line from the three before would stand
    // ahead of this one. Only the status word differs, 0637h, hence one new line for 6041h and
    // none for 6064h.
    ASSERT_EQ(0, peer().send(dataFrame(0x185, {0x37, 0x06, 0x10, 0x27, 0x00, 0x00})));
    ASSERT_TRUE(OrxTest::waitFor([&] { return journal.size() >= 3; }));
    EXPECT_EQ((std::vector<std::string>{"drive 6041/00", "drive 6064/00", "drive 6041/00"}), journal.lines());
    EXPECT_EQ(0, logical.readProcData(&status, 2, 0x6041, 0, Zub::ENDIAN_CANOPEN,
                                      Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0x0637, status);
}

TEST_F(DevicePdoTest, WrittenOutputsLeaveByRxPdo)
{
    joinNetwork();
    ASSERT_EQ(0, device->start(true));
    // Drops the start command and all earlier frames, so that the counts below begin at zero.
    tx.clear();

    // The value goes into the image and marks the RxPDO as due. The first transmitProcessData()
    // sends it, the second finds nothing new and sends nothing.
    writeControlWord(0x000F, Zub::TRANSMIT_LATER);
    EXPECT_TRUE(tx.pdoTexts().empty());
    EXPECT_EQ(0, logical.transmitProcessData());
    EXPECT_EQ((std::vector<std::string>{"205#0F 00"}), tx.pdoTexts());
    EXPECT_EQ(0, logical.transmitProcessData());
    EXPECT_EQ(1u, tx.pdoTexts().size());

    // Two writes before one transmission send the last value once.
    writeControlWord(0x0007, Zub::TRANSMIT_LATER);
    writeControlWord(0x001F, Zub::TRANSMIT_LATER);
    EXPECT_EQ(0, logical.transmitProcessData());
    // Leaves without a call of transmitProcessData(). The recorder is not cleared in between, so
    // the expected list holds all three frames since the start.
    writeControlWord(0x0080, Zub::TRANSMIT_IMMEDIATELY);
    EXPECT_EQ((std::vector<std::string>{"205#0F 00", "205#1F 00", "205#80 00"}), tx.pdoTexts());
    EXPECT_TRUE(OrxTest::waitFor([&] { return peer().frames().size() >= 3; }));

    // The image holds what the master wrote last.
    unsigned short control = 0;
    // The entry refers to control, so the read fills that variable.
    Zub::CRemoteObjDicEntry entry(&control, 2, 0x6040, 0);
    EXPECT_EQ(0, logical.readOutputProcData(entry, Zub::ENDIAN_CANOPEN, Zub::TRANSFER_MODE_PROCESS_IMAGE));
    EXPECT_EQ(0x0080, control);

    // Pre-operational writes are SDO downloads.
    ASSERT_EQ(0, device->setPreOperational(true));
    peer().clearFrames();
    writeControlWord(0x0006, Zub::TRANSMIT_IMMEDIATELY);
    // The same immediate write now goes out as an expedited download of two bytes, and the number
    // of PDOs sent stays at three.
    EXPECT_EQ((std::vector<std::string>{"W6040/00=0006"}), accesses());
    EXPECT_EQ(3u, tx.pdoTexts().size());
}

// A profile that defines its PDOs itself instead of reading them. Its
// TxPDO 4 keeps its default identifier (585h, the SDO answers) unless the
// profile gives it one of its own.
class CHostPdoDevice : public Zub::CLogicalDevice
{
public:
    // A pdo4CobId of 0 means that the TxPDO with index 4 keeps its default identifier.
    CHostPdoDevice(Zub::CRemoteDevice* node, unsigned char index, unsigned int pdo4CobId = 0)
        : Zub::CLogicalDevice(node, index)
        , m_pdo4CobId(pdo4CobId)
    {
    }

protected:
    // Defines the PDOs before handing on to the base class. PDO numbers count from 0 and sizes are
    // in bytes: number 0 belongs to 1400h or 1800h, number 4 to 1804h, and 2 bytes of 6040h become
    // the mapping entry 60400010h.
    int setupPDOs() override
    {
        Zub::CRemoteRxPDO* rx = createRemoteRxPDO(0);
        rx->mapProcessData(2, 0x6040, 0);
        Zub::CRemoteTxPDO* txPdo = createRemoteTxPDO(0);
        txPdo->mapProcessData(2, 0x6041, 0);
        // Lists may hold gaps; they are skipped.
        ownPdoList(RX_PDO)->addItem(nullptr);
        ownPdoList(TX_PDO)->addItem(nullptr);
        Zub::CRemoteTxPDO* fifth = createRemoteTxPDO(4);
        fifth->mapProcessData(2, 0x6061, 0);
        if (m_pdo4CobId != 0)
            fifth->setCOBID(Zub::CCobId(m_pdo4CobId));
        return CLogicalDevice::setupPDOs();
    }

private:
    unsigned int m_pdo4CobId;
};

// A node whose PDOs are all switched off and unmapped, for a master that writes the configuration
// itself.
class HostPdoTest : public DeviceNetworkTest
{
protected:
    void SetUp() override
    {
        DeviceNetworkTest::SetUp();
        // The mapping object lies 200h above the communication object. For 1804h this sets
        // 80000385h as identifier, type 255, and an empty mapping at 1A04h.
        for (unsigned short comm : {0x1400, 0x1800, 0x1804}) {
            peer().setU32(comm, 1, 0x80000000u | (comm == 0x1400 ? 0x205 : comm == 0x1800 ? 0x185 : 0x385));
            peer().setObject(comm, 2, {255});
            peer().setObject(static_cast<unsigned short>(comm + 0x200), 0, {0});
            peer().setU32(static_cast<unsigned short>(comm + 0x200), 1, 0);
        }
        for (unsigned short index : {0x6040, 0x6041, 0x6061})
            peer().setU16(index, 0, 0);
        // Makes initCommParam() take the PDOs from the profile and write them to the node, instead
        // of reading them from it.
        device->setInitPdoMappingFromDev(false);
    }

    // Keeps the downloads in their order and drops the uploads, which these tests do not check.
    std::vector<std::string> writes()
    {
        std::vector<std::string> out;
        for (const std::string& access : accesses())
            if (access[0] == 'W')
                out.push_back(access);
        return out;
    }
};

TEST_F(HostPdoTest, HostPdosAreWrittenAndSentByTheirOwnIdentifiers)
{
    CHostPdoDevice logical(device.get(), 0, 0x40000385);
    ASSERT_EQ(0, device->initCommParam());
    // Each PDO is switched off with bit 31 while it changes: 40000205h is first written as
    // C0000205h. Then come the transmission type 254, the mapping entry and the entry count, and
    // last the identifier without bit 31, which switches the PDO on.
    EXPECT_EQ((std::vector<std::string>{"W1400/01=C0000205", "W1400/02=FE", "W1600/01=60400010", "W1600/00=01",
                                        "W1400/01=40000205", "W1800/01=C0000185", "W1800/02=FE",
                                        "W1A00/01=60410010", "W1A00/00=01", "W1800/01=40000185",
                                        "W1804/01=C0000385", "W1804/02=FE", "W1A04/01=60610010", "W1A04/00=01",
                                        "W1804/01=40000385"}),
              writes());

    device->registerListenersToBus();
    EXPECT_EQ(device.get(), net.master().listener(0x585));
    EXPECT_NE(nullptr, net.master().listener(0x185));
    EXPECT_NE(nullptr, net.master().listener(0x385));
    ASSERT_EQ(0, device->start(true));
    tx.clear();
    unsigned short control = 0x0F;
    EXPECT_EQ(0, logical.writeProcData(&control, 2, 0x6040, 0, Zub::TRANSMIT_IMMEDIATELY, Zub::ENDIAN_CANOPEN));
    EXPECT_EQ((std::vector<std::string>{"205#0F 00"}), tx.pdoTexts());
    device->removeListenersFromBus();
    EXPECT_EQ(nullptr, net.master().listener(0x385));
}

TEST_F(HostPdoTest, PdoOnAnotherServicesIdentifierIsNeitherConfiguredNorFiled)
{
    CHostPdoDevice logical(device.get(), 0);
    ParloTest::CDiagCapture diag;
    // The default identifier 585h of TxPDO 4 is where the node's SDO answers arrive. The set-up
    // fails, and 1804h/01 is not written at all.
    EXPECT_EQ(-22, device->initCommParam());
    EXPECT_FALSE(device->isInitialized());
    for (const std::string& write : writes())
        EXPECT_EQ(std::string::npos, write.find("W1804/01")) << write;
    // Registering after the failed set-up must leave the device on 585h, or its SDO answers would
    // go to the PDO. The other TxPDO is still filed.
    device->registerListenersToBus();
    EXPECT_EQ(device.get(), net.master().listener(0x585));
    EXPECT_NE(nullptr, net.master().listener(0x185));
}

// Two logical devices on one node, numbers 0 and 1, each with its own block of PDO objects.
class PdoDiscoveryTest : public DeviceNetworkTest
{
protected:
    PdoDiscoveryTest() : first(device.get(), 0), second(device.get(), 1) {}
    CHostPdoDevice first;
    CHostPdoDevice second;
};

TEST_F(PdoDiscoveryTest, NodeAnsweringEveryIndexStopsAtTheLimitOfEachDevice)
{
    // RxPDO objects of every number for both logical devices, all switched
    // off, so no mapping is read.
    for (unsigned int n = 0; n < 0x80; ++n)
        peer().setU32(static_cast<unsigned short>(0x1400 + n), 1, 0x80000000u | (0x200 + n));
    ASSERT_EQ(0, device->initCommParam());
    EXPECT_EQ(CLogicalDevice::MAX_PDOS_PER_DEVICE, first.pdoList(CLogicalDevice::RX_PDO)->size());
    EXPECT_EQ(CLogicalDevice::MAX_PDOS_PER_DEVICE, second.pdoList(CLogicalDevice::RX_PDO)->size());
    const std::vector<std::string> reads = accesses();
    // 80h objects make two blocks of 40h: 1400h to 143Fh and 1440h to 147Fh. A request for 1480h
    // would be recorded even though the node lacks the object, so its absence shows that the limit
    // ended the search.
    EXPECT_EQ(reads.end(), std::find(reads.begin(), reads.end(), "R1480/01"));
    EXPECT_NE(reads.end(), std::find(reads.begin(), reads.end(), "R147F/01"));
    // The second device reads its own block, 1440h on.
    EXPECT_NE(reads.end(), std::find(reads.begin(), reads.end(), "R1440/01"));
}

} // namespace
