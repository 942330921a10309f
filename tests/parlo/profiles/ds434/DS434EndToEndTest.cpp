// A master drives a local syringe-pump slave by SDO on the simulated CAN
// network, as the master-side pump profile does: FSA commands through 6001h
// with toggle bits, the state read back from 6002h, parameter and valve
// writes refused as SDK codes, doses through 6010h, and the emergency of an
// unknown command while the node is operational.
#include "parlo/device/RemoteDevice.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/emcy/EmcyListener.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds434/EmcyErrCode.h"
#include "tests/parlo/profiles/ds434/TestLabSlaves.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

#include <atomic>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace DS434EndToEndTests {

using namespace Zub;

namespace {

constexpr unsigned char NODE = 12;

class DS434EndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        network.master().addListener(remote);
        remote.setSdoTransferTimeout(2000);
        ASSERT_TRUE(network.startAndWaitForPreOperational(pump));
    }
    void TearDown() override { network.master().removeListener(remote); }

    // FSA command with a new toggle bit; the state it leads to.
    int command(unsigned char code)
    {
        m_toggle ^= 0x80;
        const std::uint8_t value = m_toggle | code;
        if (remote.writeObjDicEntry(&value, 1, 0x6001, 0, true) != 0)
            return -1;
        return fsaState();
    }
    int fsaState()
    {
        std::uint8_t state = 0xFF;
        return remote.readObjDicEntry(&state, 1, 0x6002, 0, true) == 0 ? state : -1;
    }
    template <class T>
    int write(unsigned short index, unsigned char sub, T value)
    {
        return remote.writeObjDicEntry(&value, sizeof value, index, sub, true);
    }

    ParloTest::CLocalNodeNetwork network;
    ParloTest::CTestPumpSlave& pump = network.addNode<ParloTest::CTestPumpSlave>(5, NODE);
    CRemoteNode remote{NODE};
    std::uint8_t m_toggle = 0;
};

} // namespace

TEST_F(DS434EndToEndTest, DeviceTypeAndStateAfterBoot)
{
    std::uint32_t deviceType = 0;
    ASSERT_EQ(remote.readObjDicEntry(&deviceType, 4, 0x1000, 0, true), 0);
    EXPECT_EQ(deviceType, 0x010201B2u);
    EXPECT_EQ(fsaState(), 15);
}

TEST_F(DS434EndToEndTest, EnableAndDisableAsTheMasterSideDoes)
{
    EXPECT_EQ(command(1), 1);
    EXPECT_EQ(command(6), 8);
    EXPECT_EQ(command(1), 1);
    // The same code again with the toggle bit flipped is a new command.
    EXPECT_EQ(command(6), 8);
    const std::uint8_t sameToggle = m_toggle | 1;
    ASSERT_EQ(remote.writeObjDicEntry(&sameToggle, 1, 0x6001, 0, true), 0);
    EXPECT_EQ(fsaState(), 8) << "toggle bit unchanged: ignored";
}

TEST_F(DS434EndToEndTest, RefusedWritesComeBackAsSdkCodes)
{
    EXPECT_EQ(write<std::uint32_t>(0x6022, 2, 4), -1054) << "parameters outside Idle";
    EXPECT_EQ(write<std::uint16_t>(0x6010, 0, 0x4041), -1054) << "dose outside direct execution";
    EXPECT_EQ(write<std::uint8_t>(0x6002, 0, 1), -1035) << "status word is read-only";
    ASSERT_EQ(command(1), 1);
    EXPECT_EQ(write<std::uint32_t>(0x6022, 2, 0), -1046);
    EXPECT_EQ(write<std::uint8_t>(0x6060, 1, 0), -1048);
    EXPECT_EQ(write<std::uint8_t>(0x6060, 1, 3), -1047);
    EXPECT_EQ(write<std::uint8_t>(0x6064, 0, 3), -1047);

    // The writes of the master's syringe set-up go through in Idle.
    EXPECT_EQ(write<std::uint32_t>(0x6022, 1, 10), 0);
    EXPECT_EQ(write<std::uint32_t>(0x6022, 2, 3), 0);
    EXPECT_EQ(write<std::uint32_t>(0x6028, 0, 5000), 0);
    std::uint32_t read = 0;
    ASSERT_EQ(remote.readObjDicEntry(&read, 4, 0x6028, 0, true), 0);
    EXPECT_EQ(read, 5000u);
}

TEST_F(DS434EndToEndTest, DoseReachesTheApplication)
{
    pump.init();
    ASSERT_EQ(command(1), 1);
    ASSERT_EQ(command(6), 8);
    ASSERT_EQ(write<std::int32_t>(0x6050, 0, -250), 0);
    ASSERT_EQ(write<std::uint32_t>(0x6052, 0, 40), 0);
    ASSERT_EQ(write<std::uint16_t>(0x6010, 0, 0x4041), 0);
    ASSERT_EQ(write<std::uint16_t>(0x6010, 0, 0x0042), 0);
    EXPECT_EQ(pump.executed(), (std::vector<unsigned short>{0x4041, 0x0042}));
    CObjDicAccessGuard guard(pump.objectDictionary());
    EXPECT_EQ(pump.recording().dosingVolume, -250);
    EXPECT_EQ(pump.recording().dosingFlow, 40u);
}

TEST_F(DS434EndToEndTest, UnknownCommandWhileOperationalSendsF011)
{
    ASSERT_EQ(remote.start(true), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return pump.getNmtState() == 5; }));
    ASSERT_EQ(command(1), 1);
    ASSERT_EQ(command(6), 8);
    network.recorder().clear();
    // A dose before the application ran init.
    ASSERT_EQ(write<std::uint16_t>(0x6010, 0, 0x4041), 0);
    CCANMsg emcy;
    ASSERT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x80u + NODE; }, &emcy));
    EXPECT_EQ(ParloTest::frameText(emcy), "08C#11 F0 00 00 00 00 00 00");
    EXPECT_TRUE(pump.executed().empty());
}

// What the master's emergency consumer hands on, from "CAN Event".
class CEmcyCountingDevice : public CRemoteDevice
{
public:
    using CRemoteDevice::CRemoteDevice;
    void handleEmcy(const CEmcyMsg& msg) override
    {
        lastCode = msg.emergencyErrorCode();
        ++count;
    }
    std::atomic<int> count{0};
    std::atomic<unsigned short> lastCode{0};
};

TEST_F(DS434EndToEndTest, EmcyConsumerGetsF011WhileOperational)
{
    CEmcyCountingDevice device(NODE);
    CEmcyListener consumer(&device);
    network.master().addListener(consumer);
    ASSERT_EQ(remote.start(true), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return pump.getNmtState() == 5; }));
    ASSERT_EQ(command(1), 1);
    ASSERT_EQ(command(6), 8);
    ASSERT_EQ(write<std::uint16_t>(0x6010, 0, 0x4041), 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return device.count == 1; }));
    EXPECT_EQ(device.lastCode, 0xF011);
    EXPECT_EQ(consumer.getLastErrCode(), 0xF011);
    EXPECT_STREQ(DS434Pump::EmcyErrCode::toString(device.lastCode), "Invalid operation command; command unknown");
    network.master().removeListener(consumer);
}

TEST_F(DS434EndToEndTest, NmtResetRestartsTheFSA)
{
    ASSERT_EQ(command(1), 1);
    ASSERT_EQ(command(6), 8);
    ASSERT_EQ(command(1), 1);
    ASSERT_EQ(m_toggle, 0x80) << "the slave holds toggle bit 1 now";
    ASSERT_EQ(remote.reset(true), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return pump.getNmtState() == 127 && pump.FSAStatus() == 15; }));
    EXPECT_EQ(fsaState(), 15);
    // Both toggles start from 0 again: the master's next command carries 1.
    m_toggle = 0;
    EXPECT_EQ(command(1), 1);
}

} // namespace DS434EndToEndTests
