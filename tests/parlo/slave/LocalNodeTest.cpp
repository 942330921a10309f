// The local node on the simulated CAN network, frame by frame: boot-up,
// NMT, heartbeat, SDO access to its objects, emergencies.
#include "parlo/emcy/SlaveErrorHandler.h"
#include "parlo/slave/LedIndicator.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    std::vector<unsigned short> states;
    struct Receiver : sigslot::has_slots<>
    {
        std::mutex mutex;
        std::vector<unsigned short> states;
        void onState(unsigned short s) { std::lock_guard<std::mutex> l(mutex); states.push_back(s); }
    } receiver;
    node.NMTSlave()->nodeStateSignal.connect(&receiver, &Receiver::onState);
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return isFrame(f, 0x705, {0}); }));
    std::lock_guard<std::mutex> lock(receiver.mutex);
    EXPECT_EQ(receiver.states, (std::vector<unsigned short>{256, 512, 127}));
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
    node.setBlockTransferTimeout(100);
    ASSERT_TRUE(network.startAndWaitForPreOperational(node));
    EXPECT_EQ(sdo({0xC6, 0x04, 0x20, 0x01, 4, 0, 0, 0}),
              (std::vector<std::uint8_t>{0xA4, 0x04, 0x20, 0x01, 0x7F, 0, 0, 0}));
    network.sendFromMaster(0, {0x02, NODE});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 4; }));
    network.recorder().clear();
    // Well past the block time-out: no abort from a stopped node.
    EXPECT_FALSE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x580u + NODE; },
                                                 nullptr, std::chrono::milliseconds(400)));
    network.sendFromMaster(0, {0x80, NODE});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 127; }));
    // The transfer is gone: its end request belongs to none.
    EXPECT_EQ(sdo({0xCD, 0, 0, 0, 0, 0, 0, 0}),
              (std::vector<std::uint8_t>{0x80, 0x04, 0x20, 0x01, 0x01, 0x00, 0x04, 0x05}));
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
        network.sendFromMaster(0, {0x01, NODE});
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == 5; })) << c.name;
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
        // Heartbeats of the state before the reset may come first.
        if (!states.empty() && states.front() == 5)
            states.erase(states.begin());
        EXPECT_EQ(states, (std::vector<int>{0, 0x7F})) << c.name;
    }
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
