// The local node on the simulated CAN network, frame by frame: boot-up,
// NMT, heartbeat, SDO access to its objects, emergencies.
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/slave/LedIndicator.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace LocalNodeTests {

using namespace Zub;
using ParloTest::CLocalNodeNetwork;

namespace {

constexpr unsigned char NODE = 5;

bool isFrame(const CCANMsg& frame, unsigned int id, std::vector<std::uint8_t> bytes)
{
    if (frame.getID() != id || frame.getDataLen() != bytes.size())
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (frame[static_cast<unsigned char>(i)] != bytes[i])
            return false;
    return true;
}

class LocalNodeTest : public ::testing::Test
{
protected:
    // One SDO request from the master and the node's answer.
    std::vector<std::uint8_t> sdo(std::vector<std::uint8_t> request)
    {
        network.recorder().clear();
        network.sendFromMaster(0x600 + NODE, request);
        CCANMsg answer;
        if (!network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x580u + NODE; }, &answer))
            return {};
        std::vector<std::uint8_t> bytes;
        for (unsigned char i = 0; i < answer.getDataLen(); ++i)
            bytes.push_back(answer[i]);
        return bytes;
    }

    CLocalNodeNetwork network;
    CSlaveDevice& node = network.addNode(5, NODE);
};

} // namespace

TEST_F(LocalNodeTest, BootsThroughTheResetStatesIntoPreOperational)
{
    // Called on the node's device thread.
    struct Receiver : sigslot::has_slots<>
    {
        ~Receiver() override { disconnect_all(); }
        void onState(unsigned short s)
        {
            std::lock_guard<std::mutex> lock(mutex);
            states.push_back(s);
        }
        std::vector<unsigned short> received()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return states;
        }
        std::mutex mutex;
        std::vector<unsigned short> states;
    } receiver;
    node.NMTSlave()->nodeStateSignal.connect(&receiver, &Receiver::onState);
    network.start(node);
    // The state is stored before the signal tells of it: wait for the signal.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        const std::vector<unsigned short> states = receiver.received();
        return !states.empty() && states.back() == 127;
    }));
    EXPECT_EQ(receiver.received(), (std::vector<unsigned short>{256, 512, 127}));
    EXPECT_EQ(node.getNmtState(), 127);
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x705, {0}); }));
}

TEST_F(LocalNodeTest, FollowsNmtCommandsAddressedToItOrToAll)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    network.sendFromMaster(0, {0x01, 0x06});
    network.sendFromMaster(0, {0x01, NODE});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }));
    network.sendFromMaster(0, {0x02, 0});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 4; }));
    network.sendFromMaster(0, {0x80, 0});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));

    // Reset communication: a new boot-up, then pre-operational again.
    network.sendFromMaster(0, {0x01, 0});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }));
    network.recorder().clear();
    network.sendFromMaster(0, {0x82, NODE});
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x705, {0}); }));
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
}

TEST_F(LocalNodeTest, HeartbeatCarriesTheNmtState)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    network.recorder().clear();
    EXPECT_EQ(sdo({0x2B, 0x17, 0x10, 0x00, 20, 0, 0, 0}), (std::vector<std::uint8_t>{0x60, 0x17, 0x10, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x705, {0x7F}); }));
    network.sendFromMaster(0, {0x01, 0});
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x705, {0x05}); }));

    // Time 0 stops it.
    EXPECT_EQ(sdo({0x2B, 0x17, 0x10, 0x00, 0, 0, 0, 0})[0], 0x60);
    network.recorder().clear();
    EXPECT_FALSE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x705; }, nullptr,
                                                 std::chrono::milliseconds(200)));
}

TEST_F(LocalNodeTest, ServesItsOwnObjects)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    EXPECT_EQ(sdo({0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x43, 0x00, 0x10, 0x00, 0x2D, 0x01, 0x00, 0x00}));
    EXPECT_EQ(sdo({0x40, 0x18, 0x10, 0x00, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x4F, 0x18, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00}));
    EXPECT_EQ(sdo({0x40, 0x04, 0x20, 0x00, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x4F, 0x04, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00}));
    // Node id with bit 7 and an unknown bit rate are refused; 250 kbit/s is kept.
    EXPECT_EQ(sdo({0x2F, 0x00, 0x20, 0x00, 130, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x80, 0x00, 0x20, 0x00, 0x30, 0x00, 0x09, 0x06}));
    EXPECT_EQ(sdo({0x2B, 0x01, 0x20, 0x00, 100, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x80, 0x01, 0x20, 0x00, 0x30, 0x00, 0x09, 0x06}));
    EXPECT_EQ(sdo({0x2B, 0x01, 0x20, 0x00, 250, 0, 0, 0})[0], 0x60);
    EXPECT_EQ(sdo({0x40, 0x01, 0x20, 0x00, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x4B, 0x01, 0x20, 0x00, 250, 0, 0, 0}));
    EXPECT_EQ(sdo({0x23, 0x04, 0x20, 0x03, 1, 2, 3, 4})[0], 0x60);
    EXPECT_EQ(sdo({0x40, 0x04, 0x20, 0x03, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x43, 0x04, 0x20, 0x03, 1, 2, 3, 4}));
}

TEST_F(LocalNodeTest, StoppedNodeAnswersNoSdoUntilStartedOrPreOperational)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    const std::vector<std::vector<std::uint8_t>> requests = {
        {0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0},       // upload
        {0x23, 0x04, 0x20, 0x01, 1, 2, 3, 4},       // expedited download
        {0x40, 0xFF, 0x2F, 0x00, 0, 0, 0, 0},       // upload of a missing object
        {0xC6, 0x04, 0x20, 0x01, 4, 0, 0, 0},       // block download
        {0x00, 1, 2, 3, 4, 5, 6, 7},                // segment without a transfer
        {0xA0, 0x04, 0x20, 0x01, 0, 0, 0, 0},       // block upload
    };
    struct Case { const char* name; std::uint8_t command; unsigned char state; };
    for (const Case& c : {Case{"start", 0x01, 5}, Case{"enter pre-operational", 0x80, 127}}) {
        network.sendFromMaster(0, {0x02, NODE});
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 4; })) << c.name;
        network.recorder().clear();
        for (const auto& request : requests)
            network.sendFromMaster(0x600 + NODE, request);
        // Neither an answer nor an abort.
        EXPECT_FALSE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x580u + NODE; },
                                                     nullptr, std::chrono::milliseconds(300)))
            << c.name;
        network.sendFromMaster(0, {c.command, NODE});
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == c.state; })) << c.name;
        EXPECT_EQ(sdo({0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}),
                  (std::vector<std::uint8_t>{0x43, 0x00, 0x10, 0x00, 0x2D, 0x01, 0x00, 0x00}))
            << c.name;
    }
}

TEST_F(LocalNodeTest, BlockDownloadCutByAStopEndsWithoutAFrame)
{
    // Long enough for the stop to come first also on a machine that stalls
    // the test for a few hundred milliseconds.
    node.setBlockTransferTimeout(1500);
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    EXPECT_EQ(sdo({0xC6, 0x04, 0x20, 0x01, 4, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xA4, 0x04, 0x20, 0x01, 0x7F, 0, 0, 0}));
    network.sendFromMaster(0, {0x02, NODE});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 4; }));
    network.recorder().clear();
    // Well past the block time-out: no abort from a stopped node.
    EXPECT_FALSE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x580u + NODE; },
                                                 nullptr, std::chrono::milliseconds(2000)));
    network.sendFromMaster(0, {0x80, NODE});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
    // The transfer is gone: its end request belongs to none.
    EXPECT_EQ(sdo({0xCD, 0, 0, 0, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x80, 0x04, 0x20, 0x01, 0x01, 0x00, 0x04, 0x05}));
}

// Every frame of a block download that reaches the node through its bus
// moves the time-out on, counted from when the bus took that frame in: a
// transfer whose frames span more than the time-out, each closer to the
// last than that, is not aborted; the silence after the last one is, no
// sooner than the time-out after it (less the part of a millisecond that
// the stack's clock drops; a stall only makes the abort later).
TEST_F(LocalNodeTest, BlockTimeOutCountsFromEachFrameTheBusDelivers)
{
    // Frames far closer to each other than the time-out, also when the test
    // is stalled for a few hundred milliseconds between two of them.
    node.setBlockTransferTimeout(1500);
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    ASSERT_EQ(sdo({0xC6, 0x04, 0x20, 0x01, 4, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xA4, 0x04, 0x20, 0x01, 0x7F, 0, 0, 0}));
    network.recorder().clear();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point lastFrame;
    for (int i = 0; i < 9; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Out of sequence: ignored and unanswered, yet a frame of the transfer.
        lastFrame = std::chrono::steady_clock::now();
        network.sendFromMaster(0x600 + NODE, {0x05, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36});
    }
    ASSERT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(network.recorder().framesWithId(0x580u + NODE).empty());
    CCANMsg abort;
    std::chrono::steady_clock::time_point aborted;
    ASSERT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x580u + NODE; }, &abort,
                                                std::chrono::milliseconds(5000), &aborted));
    EXPECT_TRUE(isFrame(abort, 0x580u + NODE, {0x80, 0x04, 0x20, 0x01, 0x00, 0x00, 0x04, 0x05}));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(aborted - lastFrame).count(), 1499 * 1000LL)
        << "the abort came early";
}

TEST_F(LocalNodeTest, BlockDownloadFromAClientWithoutCrc)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    // Size indicated, no CRC announced: the node still announces its own.
    EXPECT_EQ(sdo({0xC2, 0x04, 0x20, 0x02, 4, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xA4, 0x04, 0x20, 0x02, 0x7F, 0, 0, 0}));
    EXPECT_EQ(sdo({0x81, 0x11, 0x22, 0x33, 0x44, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xA2, 0x01, 0x7F, 0, 0, 0, 0, 0}));
    // Three filler bytes, no CRC to compare.
    EXPECT_EQ(sdo({0xCD, 0, 0, 0, 0, 0, 0, 0}), (std::vector<std::uint8_t>{0xA1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sdo({0x40, 0x04, 0x20, 0x02, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x43, 0x04, 0x20, 0x02, 0x11, 0x22, 0x33, 0x44}));
}

TEST_F(LocalNodeTest, EmergenciesOnlyWhileOperational)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    network.recorder().clear();
    node.reportErrorOccurred(0x6000, ERR_REG_GENERIC, 0x0102);
    EXPECT_EQ(node.errorHandler()->errorRegister(), 1);
    EXPECT_EQ(node.errorHandler()->recordedError(1), 0x01026000u);
    EXPECT_FALSE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x85; }, nullptr,
                                                 std::chrono::milliseconds(100)));

    network.sendFromMaster(0, {0x01, 0});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }));
    node.reportErrorOccurred(0x8110, ERR_REG_COMMUNICATION, 0);
    node.reportErrorOccurred(0x8110, ERR_REG_COMMUNICATION, 0);
    EXPECT_TRUE(network.recorder().waitForFrame(
        [](const CCANMsg& f) { return isFrame(f, 0x85, {0x10, 0x81, 0x11, 0, 0, 0, 0, 0}); }));
    node.errorHandler()->reportErrorGone(0x8110);
    EXPECT_TRUE(network.recorder().waitForFrame(
        [](const CCANMsg& f) { return isFrame(f, 0x85, {0x00, 0x00, 0x01, 0, 0, 0, 0, 0}); }));
    EXPECT_EQ(network.recorder().framesWithId(0x85).size(), 2u) << "a repeated report sends nothing";
    EXPECT_EQ(node.errorHandler()->recordedErrorCount(), 2);
}

TEST_F(LocalNodeTest, ErrorFieldAccess)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    node.reportErrorOccurred(0x5000, ERR_REG_NONE, 0);
    EXPECT_EQ(sdo({0x40, 0x03, 0x10, 0x02, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x80, 0x03, 0x10, 0x02, 0x24, 0x00, 0x00, 0x08}));
    EXPECT_EQ(sdo({0x40, 0x03, 0x10, 0x01, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x43, 0x03, 0x10, 0x01, 0x00, 0x50, 0x00, 0x00}));
    EXPECT_EQ(sdo({0x2F, 0x03, 0x10, 0x00, 1, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x80, 0x03, 0x10, 0x00, 0x30, 0x00, 0x09, 0x06}));
    EXPECT_EQ(sdo({0x2F, 0x03, 0x10, 0x00, 0, 0, 0, 0})[0], 0x60);
    EXPECT_EQ(node.errorHandler()->recordedErrorCount(), 0);
    EXPECT_FALSE(node.errorHandler()->hasErrors()) << "an error without register bit is not kept active";
}

TEST_F(LocalNodeTest, LedsFollowStateAndErrors)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.LEDIndicator()->pattern(CLedIndicator::RUN_LED) == 3; }));
    network.sendFromMaster(0, {0x01, 0});
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.LEDIndicator()->pattern(CLedIndicator::RUN_LED) == 0; }));
    EXPECT_EQ(node.LEDIndicator()->pattern(CLedIndicator::ERROR_LED), 1u);
    node.reportErrorOccurred(0x6000, ERR_REG_GENERIC, 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.LEDIndicator()->pattern(CLedIndicator::ERROR_LED) == 9; }));
}

TEST_F(LocalNodeTest, FatalErrorStopsEverythingButTheLeds)
{
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    {
        ParloTest::CDiagCapture log;
        node.reportFatalError(-5);
        EXPECT_EQ(log.countContaining("Fatal error reported! -5 0x0005 - I/O error"), 1);
    }
    network.sendFromMaster(0, {0x01, 0});
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.LEDIndicator()->pattern(CLedIndicator::PROFILE_LED) == 0; }));
    EXPECT_FALSE(OrxTest::waitFor([&] { return node.getNmtState() == 5; }, std::chrono::milliseconds(200)));
}

TEST_F(LocalNodeTest, StartingTwiceRunsOneThread)
{
    network.start(node);
    network.start(node);
    EXPECT_TRUE(node.isProcessing());
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
    // The boot-up frame reaches the recorder through the bus after the state.
    ASSERT_TRUE(OrxTest::waitFor([&] { return !network.recorder().framesWithId(0x705).empty(); }));
    EXPECT_EQ(network.recorder().framesWithId(0x705).size(), 1u);
    EXPECT_NE(node.RxPDO(3), nullptr);
    EXPECT_EQ(node.RxPDO(4), nullptr);
    EXPECT_NE(node.TxPDO(3), nullptr);
    EXPECT_EQ(node.TxPDO(4), nullptr);
}

// A heartbeat much faster than the node's cycle: the node spends whole
// heartbeat periods in its reset states.
TEST(LocalNodeBootup, OneBootupPerResetThenTheHeartbeatWith7Fh)
{
    CLocalNodeNetwork network;
    CSlaveDevice& node = network.addNode(100, NODE);
    node.setHeartbeatTimeMsecs(5);
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    struct Case { const char* name; std::uint8_t command; };
    for (const Case& c : {Case{"reset communication", 0x82}, Case{"reset node", 0x81}}) {
        // Frames reach the recorder some time after they are sent: once a
        // heartbeat of the operational state has arrived, every heartbeat
        // sent before the start has too, and the record starts clean.
        network.recorder().clear();
        network.sendFromMaster(0, {0x01, NODE});
        ASSERT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x700u + NODE, {5}); }))
            << c.name;
        network.recorder().clear();
        network.sendFromMaster(0, {c.command, NODE});
        // Through the reset states into pre-operational, and some heartbeats on.
        ASSERT_TRUE(OrxTest::waitFor([&] {
            const auto frames = network.recorder().framesWithId(0x700u + NODE);
            return std::count_if(frames.begin(), frames.end(), [](const CCANMsg& f) { return f[0] == 0x7F; }) >= 5;
        })) << c.name;
        std::vector<int> states;
        for (const CCANMsg& frame : network.recorder().framesWithId(0x700u + NODE))
            if (states.empty() || states.back() != frame[0] || frame[0] == 0)
                states.push_back(frame[0]);
        // Heartbeats sent before the reset may still be on their way.
        if (!states.empty() && states.front() == 5)
            states.erase(states.begin());
        EXPECT_EQ(states, (std::vector<int>{0, 0x7F})) << c.name;
    }
}

namespace {

// A master that answers a boot-up at once: from its bus's dispatch thread,
// the moment the node's boot-up comes in, it asks the node for 1000h.
class CBootupAnswerer : public CCANListener
{
public:
    CBootupAnswerer(CCANopenBus& bus, unsigned char nodeId)
        : CCANListener(0x700u + nodeId, NODE_STATE), m_bus(bus), m_nodeId(nodeId)
    {
        m_bus.addListener(*this);
    }
    ~CBootupAnswerer() override
    {
        if (m_bus.listener(getCanId()) == this)
            m_bus.removeListener(*this);
    }
    void processRxMsg(const CCANMsg& frame) override
    {
        if (frame.getDataLen() != 1 || frame[0] != 0)
            return;
        CCANMsg upload(0x600u + m_nodeId, 8);
        upload[0] = 0x40;
        upload[1] = 0x00;
        upload[2] = 0x10;
        m_bus.writeMsg(upload);
    }

private:
    CCANopenBus& m_bus;
    unsigned char m_nodeId;
};

// A node whose cycle, once armed, is held up right after its boot-up went
// out until its bus has dispatched a frame with the given identifier: the
// worst that a loaded machine can do to the order of the two threads.
class CBootupHoldingNode : public CSlaveDevice
{
public:
    CBootupHoldingNode() : CSlaveDevice(NODE) {}

    void holdNextBootupUntil(unsigned int canId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_awaited = canId;
        m_arrived = false;
    }
    // The receive callback of the node's bus, called after the bus handed
    // the frame to its listener.
    void onBusFrame(const CCANMsg& frame)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_awaited != 0 && frame.getID() == m_awaited) {
            m_arrived = true;
            m_changed.notify_all();
        }
    }
    int writeCANMsg(const CCANMsg& frame) override
    {
        const int result = CSlaveDevice::writeCANMsg(frame);
        if (frame.getID() == 0x700u + getNodeId() && frame.getDataLen() == 1 && frame[0] == 0) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_awaited != 0) {
                m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_arrived; });
                m_awaited = 0;
            }
        }
        return result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned int m_awaited = 0;
    bool m_arrived = false;
};

} // namespace

// The boot-up says the node is ready: a master that answers it at once
// reaches the node on the identifiers that the reset communication set up,
// however late the node's cycle goes on after the boot-up.
TEST(LocalNodeBootup, AnSdoUploadSentOnTheBootupAfterANodeIdChangeIsAnswered)
{
    constexpr unsigned char NEW_NODE = 9;
    CLocalNodeNetwork network;
    CBootupHoldingNode& node = network.addNode<CBootupHoldingNode>(5);
    // The node's bus is closed before the node goes.
    network.busOf(node).setCANRxCallback(CCANopenBus::MsgCallback(&node, &CBootupHoldingNode::onBusFrame));
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    network.sendFromMaster(0x600 + NODE, {0x2F, 0x00, 0x20, 0x00, NEW_NODE, 0, 0, 0});
    ASSERT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x585, {0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0}); }));

    CBootupAnswerer answerer(network.master(), NEW_NODE);
    node.holdNextBootupUntil(0x600u + NEW_NODE);
    network.recorder().clear();
    // The NMT slave answers to the new id at once.
    network.sendFromMaster(0, {0x82, NEW_NODE});
    ASSERT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x709, {0}); }));
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) {
        return isFrame(f, 0x589, {0x43, 0x00, 0x10, 0x00, 0x2D, 0x01, 0x00, 0x00});
    }));
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
}

TEST(LocalNodeWithoutController, ReachesPreOperationalAndSendsNothing)
{
    CSlaveDevice node(7);
    node.setProcessCycleTime(2);
    node.startProcessing(CSlaveDevice::DEVICE_THREAD);
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
    node.reportErrorResult(-770, 0x8110, ERR_REG_COMMUNICATION);
    EXPECT_EQ(node.errorHandler()->recordedError(1), 0x03028110u);
    node.stopProcessing();
}

TEST(LocalNodeWithoutController, CommandsTakenDuringTheResetStatesAreLost)
{
    CSlaveDevice node(7);
    node.NMTSlave()->processNmtRequest(0x01);
    node.process();
    EXPECT_EQ(node.NMTSlave()->nodeState(), CNmtSlave::RESET_APPLICATION);
    node.NMTSlave()->processNmtRequest(0x01);
    node.process();
    EXPECT_EQ(node.NMTSlave()->nodeState(), CNmtSlave::RESET_COMMUNICATION);
    EXPECT_EQ(node.getNmtState(), 0);
    node.NMTSlave()->processNmtRequest(0x01);
    node.process();
    EXPECT_EQ(node.getNmtState(), 5) << "the third cycle enters pre-operational, then applies the start";
    // Start then stop between two cycles: only the stop counts.
    node.NMTSlave()->processNmtRequest(0x80);
    node.process();
    node.NMTSlave()->processNmtRequest(0x01);
    node.NMTSlave()->processNmtRequest(0x02);
    node.process();
    EXPECT_EQ(node.getNmtState(), 4);
    // Reset node from stopped.
    node.NMTSlave()->processNmtRequest(0x81);
    node.process();
    EXPECT_EQ(node.NMTSlave()->nodeState(), CNmtSlave::RESET_APPLICATION);
    node.process();
    node.process();
    EXPECT_EQ(node.getNmtState(), 127);
}

// NMT commands that arrive within one cycle are each applied, in order.
TEST(LocalNodeWithoutController, CommandsWithinOneCycleAreEachAppliedInOrder)
{
    CSlaveDevice node(7);
    struct Receiver : sigslot::has_slots<>
    {
        ~Receiver() override { disconnect_all(); }
        std::vector<unsigned short> states;
        void onState(unsigned short s) { states.push_back(s); }
    } receiver;
    for (int cycle = 0; cycle < 3; ++cycle)
        node.process();
    ASSERT_EQ(node.getNmtState(), 127);
    node.NMTSlave()->nodeStateSignal.connect(&receiver, &Receiver::onState);

    // Stop, then start: the node passes through stopped.
    node.NMTSlave()->processNmtRequest(0x02);
    node.NMTSlave()->processNmtRequest(0x01);
    node.process();
    EXPECT_EQ(receiver.states, (std::vector<unsigned short>{4, 5}));

    // Reset node, then start: the reset is carried out; the start meets the
    // reset states, which take no command, and the node boots again.
    receiver.states.clear();
    node.NMTSlave()->processNmtRequest(0x81);
    node.NMTSlave()->processNmtRequest(0x01);
    node.process();
    node.process();
    node.process();
    EXPECT_EQ(receiver.states, (std::vector<unsigned short>{256, 512, 127}));
    EXPECT_EQ(node.getNmtState(), 127);
}

namespace {

// A fatal error that a slot on the node's own state signal reports in the
// middle of a cycle, then commands that come after it, or that were queued
// before it and not yet applied.
struct FatalErrorCase
{
    const char* name;
    unsigned short fatalOn;                  // the state whose slot reports it
    std::vector<unsigned char> handedBySlot; // commands the slot hands over after it
    std::vector<unsigned char> queued;       // commands queued once pre-operational
    std::vector<unsigned short> states;      // every state the node enters
    std::size_t bootups;                     // boot-up frames the node writes
};

void PrintTo(const FatalErrorCase& c, std::ostream* os) { *os << c.name; }

class FatalErrorInTheCycle : public ::testing::TestWithParam<FatalErrorCase>
{
};

} // namespace

TEST_P(FatalErrorInTheCycle, NoFurtherCommandIsApplied)
{
    const FatalErrorCase& c = GetParam();
    // Keeps each frame the node writes; without a controller none goes out.
    class CWritingNode : public CSlaveDevice
    {
    public:
        CWritingNode() : CSlaveDevice(7) {}
        int writeCANMsg(const CCANMsg& frame) override
        {
            if (isFrame(frame, 0x707, {0}))
                ++bootups;
            return CSlaveDevice::writeCANMsg(frame);
        }
        std::size_t bootups = 0;
    } node;
    struct Receiver : sigslot::has_slots<>
    {
        ~Receiver() override { disconnect_all(); }
        void onState(unsigned short s)
        {
            states.push_back(s);
            if (s != fatalOn)
                return;
            node->reportFatalError(-5);
            for (const unsigned char command : handed)
                node->NMTSlave()->processNmtRequest(command);
        }
        CSlaveDevice* node = nullptr;
        unsigned short fatalOn = 0;
        std::vector<unsigned char> handed;
        std::vector<unsigned short> states;
    } receiver;
    receiver.node = &node;
    receiver.fatalOn = c.fatalOn;
    receiver.handed = c.handedBySlot;
    node.NMTSlave()->nodeStateSignal.connect(&receiver, &Receiver::onState);

    // In the calling thread: every cycle has ended when process() returns.
    for (int cycle = 0; cycle < 3; ++cycle)
        node.process();
    for (const unsigned char command : c.queued)
        node.NMTSlave()->processNmtRequest(command);
    for (int cycle = 0; cycle < 3; ++cycle)
        node.process();
    EXPECT_EQ(receiver.states, c.states);
    EXPECT_EQ(node.NMTSlave()->nodeState(), c.states.back());
    EXPECT_TRUE(node.errorHandler()->hasFatalError());
    EXPECT_EQ(node.bootups, c.bootups);
}

INSTANTIATE_TEST_SUITE_P(
    LocalNodeWithoutController, FatalErrorInTheCycle,
    ::testing::Values(
        // The cycle enters pre-operational; the start comes after the fatal error.
        FatalErrorCase{"StartHandedOverAfterTheError", 127, {0x01}, {}, {256, 512, 127}, 1},
        // Taken in one cycle with the stop, whose slot reports the error.
        FatalErrorCase{"StartQueuedBeforeTheError", 4, {}, {0x02, 0x01}, {256, 512, 127, 4}, 1},
        FatalErrorCase{"ResetQueuedBeforeTheError", 4, {}, {0x02, 0x82}, {256, 512, 127, 4}, 1},
        // Reported by the reset communication's slot: no boot-up follows.
        FatalErrorCase{"ReportedInTheResetCommunication", 512, {}, {0x01}, {256, 512}, 0}),
    [](const ::testing::TestParamInfo<FatalErrorCase>& info) { return std::string(info.param.name); });

// A node whose own cycle stops its processing cannot wait for its own
// thread: it asks it to stop, says so, and the thread ends after the cycle.
TEST(LocalNodeWithoutController, StoppingFromTheOwnCycleDoesNotWaitForItself)
{
    class CSelfStoppingNode : public CSlaveDevice
    {
    public:
        CSelfStoppingNode() : CSlaveDevice(7) {}
        int processApplication() override
        {
            if (stopNow.exchange(false))
                result.set_value(stopProcessing());
            return 0;
        }
        std::atomic<bool> stopNow{false};
        std::promise<int> result;
    } node;
    node.setProcessCycleTime(2);
    node.startProcessing(CSlaveDevice::DEVICE_THREAD);
    std::future<int> result = node.result.get_future();
    node.stopNow = true;
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), -35);
    EXPECT_FALSE(node.isProcessing());
    // The thread has ended or ends now: stopping again returns at once.
    EXPECT_EQ(node.stopProcessing(), 0);
    // And it can run again.
    node.startProcessing(CSlaveDevice::DEVICE_THREAD);
    EXPECT_TRUE(node.isProcessing());
    EXPECT_EQ(node.stopProcessing(), 0);
}

namespace {

// A local node on a bus of its own, and a master bus that keeps sending it
// NMT commands and RxPDO frames while the node goes.
class LocalNodeLifetimeTest : public ::testing::Test
{
protected:
    LocalNodeLifetimeTest() : masterController(&simBus), nodeController(&simBus), node(new CSlaveDevice(NODE))
    {
        master.setController(&masterController);
        nodeBus.setController(&nodeController);
        nodeBus.setCANRxCallback(CCANopenBus::MsgCallback(this, &LocalNodeLifetimeTest::onFrame));
    }
    ~LocalNodeLifetimeTest() override
    {
        nodeBus.close();
        master.close();
        nodeBus.setCANRxCallback(CCANopenBus::MsgCallback());
    }

    void SetUp() override
    {
        nodeBus.addListener(*node);
        ASSERT_EQ(nodeBus.connectToNetwork(BAUDRATE_1000K), 0);
        ASSERT_EQ(master.connectToNetwork(BAUDRATE_1000K), 0);
        ASSERT_EQ(nodeBus.listener(0), node->NMTSlave());
        ASSERT_EQ(nodeBus.listener(0x205), static_cast<CCANListener*>(node->RxPDO(0)));
    }

    // The master keeps sending while fn runs, and a while after it.
    template <class Fn>
    void withTraffic(Fn fn)
    {
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            CCANMsg nmt(0, 2);
            nmt[0] = 0x80;
            nmt[1] = NODE;
            CCANMsg rpdo(0x205, 8);
            while (!stop) {
                master.writeMsg(nmt);
                master.writeMsg(rpdo);
            }
        });
        ASSERT_TRUE(OrxTest::waitFor([&] { return frames.load() > 100; }));
        fn();
        const unsigned int after = frames.load();
        ASSERT_TRUE(OrxTest::waitFor([&] { return frames.load() > after + 100; }));
        stop = true;
        flood.join();
    }

    void onFrame(const CCANMsg&) { ++frames; }

    CSimCanBus simBus;
    CSimCanController masterController;
    CSimCanController nodeController;
    CCANopenBus master;
    CCANopenBus nodeBus;
    std::atomic<unsigned int> frames{0};
    std::unique_ptr<CSlaveDevice> node;
};

} // namespace

TEST_F(LocalNodeLifetimeTest, ANodeTakenOffItsBusTakesItsListenersWithIt)
{
    withTraffic([this] {
        nodeBus.removeListener(*node);
        EXPECT_EQ(nodeBus.listener(0), nullptr);
        EXPECT_EQ(nodeBus.listener(0x205), nullptr);
        EXPECT_EQ(nodeBus.listener(0x605), nullptr);
    });
    withTraffic([this] { node.reset(); });
}

TEST_F(LocalNodeLifetimeTest, ANodeDestroyedOnItsBusLeavesIt)
{
    withTraffic([this] { node.reset(); });
    EXPECT_EQ(nodeBus.listener(0), nullptr);
    EXPECT_EQ(nodeBus.listener(0x205), nullptr);
    EXPECT_EQ(nodeBus.listener(0x605), nullptr);
}

// Moved to another bus, the node's listeners go with it, and the closing of
// the first bus no longer concerns it.
TEST_F(LocalNodeLifetimeTest, ANodeMovedToAnotherBusTakesItsListenersAlong)
{
    CCANopenBus other;
    other.addListener(*node);
    EXPECT_EQ(nodeBus.listener(0), nullptr);
    EXPECT_EQ(nodeBus.listener(0x205), nullptr);
    EXPECT_EQ(other.listener(0), node->NMTSlave());
    EXPECT_EQ(other.listener(0x205), static_cast<CCANListener*>(node->RxPDO(0)));
    node->startProcessing(CSlaveDevice::DEVICE_THREAD);
    nodeBus.close();
    EXPECT_TRUE(node->isProcessing());
    node.reset();
    EXPECT_EQ(other.listener(0), nullptr);
}

} // namespace LocalNodeTests
