// Local PDOs on the simulated CAN network, raw frames from a master bus: a
// client configures them by SDO while the node is pre-operational, and after
// START the node's transmit PDOs and the master's frames carry the data.
#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "tests/parlo/pdo/PdoTestNode.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/LocalNodeNetwork.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace LocalPDOEndToEndTests {

using namespace Zub;
using ParloTest::CPdoTestNode;
using ParloTest::frameText;

namespace {

constexpr unsigned char NODE = 5;

std::vector<std::uint8_t> le(std::uint32_t value, unsigned char size)
{
    std::vector<std::uint8_t> bytes;
    for (unsigned char i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return bytes;
}

class LocalPDOEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(network.startAndWaitForPreOperational(node)); }

    // One expedited SDO request from the master; the answer's text.
    std::string sdo(std::vector<std::uint8_t> request)
    {
        request.resize(8, 0);
        std::lock_guard<std::mutex> lock(m_sdoMutex);
        const std::size_t before = network.recorder().framesWithId(0x580 + NODE).size();
        network.sendFromMaster(0x600 + NODE, request);
        if (!OrxTest::waitFor([&] { return network.recorder().framesWithId(0x580 + NODE).size() > before; }))
            return "no answer";
        return frameText(network.recorder().framesWithId(0x580 + NODE).back());
    }
    std::string download(unsigned short index, unsigned char subIndex, std::uint32_t value, unsigned char size)
    {
        static const std::uint8_t command[] = {0x23, 0x2F, 0x2B, 0x27};
        std::vector<std::uint8_t> request{command[size & 3u], static_cast<std::uint8_t>(index),
                                          static_cast<std::uint8_t>(index >> 8), subIndex};
        for (std::uint8_t b : le(value, size))
            request.push_back(b);
        return sdo(request);
    }
    // The upload's answer; it also proves every earlier frame was dispatched.
    std::string upload(unsigned short index, unsigned char subIndex)
    {
        return sdo({0x40, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), subIndex});
    }
    void nmt(unsigned char command, unsigned char expectedState)
    {
        network.sendFromMaster(0x000, {command, NODE});
        ASSERT_TRUE(OrxTest::waitFor([&] { return node.getNmtState() == expectedState; }));
    }
    // Reset node: waits for the new boot-up and pre-operational.
    void resetNode()
    {
        auto bootups = [&] {
            std::size_t n = 0;
            for (const auto& f : network.recorder().framesWithId(0x700 + NODE))
                n += f[0] == 0 ? 1 : 0;
            return n;
        };
        // The boot-up of the start may still be on its way to the master.
        ASSERT_TRUE(OrxTest::waitFor([&] { return bootups() >= 1; }));
        const std::size_t before = bootups();
        network.sendFromMaster(0x000, {0x81, NODE});
        ASSERT_TRUE(OrxTest::waitFor([&] { return bootups() > before && node.getNmtState() == 127; }));
    }
    std::vector<std::string> tpdoFrames()
    {
        return ParloTest::frameTexts(network.recorder().framesWithId(0x185));
    }

    ParloTest::CLocalNodeNetwork network;
    CPdoTestNode& node = network.addNode<CPdoTestNode>(2, NODE);

private:
    std::mutex m_sdoMutex;
};

} // namespace

TEST_F(LocalPDOEndToEndTest, ConfiguredBySdoThenExchangingProcessData)
{
    // Transmit PDO 1: 6000h sub 1 and 6401h sub 1.
    EXPECT_EQ(download(0x1800, 1, 0x80000185u, 4), "585#60 00 18 01 00 00 00 00");
    EXPECT_EQ(download(0x1A00, 0, 0, 1), "585#60 00 1A 00 00 00 00 00");
    EXPECT_EQ(download(0x1A00, 1, 0x60000108u, 4), "585#60 00 1A 01 00 00 00 00");
    EXPECT_EQ(download(0x1A00, 2, 0x64010110u, 4), "585#60 00 1A 02 00 00 00 00");
    EXPECT_EQ(download(0x1A00, 0, 2, 1), "585#60 00 1A 00 00 00 00 00");
    EXPECT_EQ(download(0x1800, 1, 0x185u, 4), "585#60 00 18 01 00 00 00 00");
    // Receive PDO 1: 6200h sub 1 and 6411h sub 1.
    EXPECT_EQ(download(0x1400, 1, 0x80000205u, 4), "585#60 00 14 01 00 00 00 00");
    EXPECT_EQ(download(0x1600, 0, 0, 1), "585#60 00 16 00 00 00 00 00");
    EXPECT_EQ(download(0x1600, 1, 0x62000108u, 4), "585#60 00 16 01 00 00 00 00");
    EXPECT_EQ(download(0x1600, 2, 0x64110110u, 4), "585#60 00 16 02 00 00 00 00");
    EXPECT_EQ(download(0x1600, 0, 2, 1), "585#60 00 16 00 00 00 00 00");
    EXPECT_EQ(download(0x1400, 1, 0x205u, 4), "585#60 00 14 01 00 00 00 00");
    EXPECT_EQ(upload(0x1A00, 2), "585#43 00 1A 02 10 01 01 64");

    // A receive PDO frame while pre-operational changes nothing.
    network.sendFromMaster(0x205, {0x11, 0x22, 0x33});
    EXPECT_EQ(upload(0x6200, 1), "585#4F 00 62 01 00 00 00 00");

    node.setValue(node.digitalIn, std::uint8_t(0xA5));
    nmt(0x01, 5);
    ASSERT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return f.getID() == 0x185; }));
    EXPECT_EQ(tpdoFrames().front(), "185#A5 00 00") << "sent once on entry into operational";

    node.setValue(node.analogIn, std::uint16_t(0x0102));
    ASSERT_TRUE(OrxTest::waitFor([&] { return tpdoFrames().size() >= 2; }));
    EXPECT_EQ(tpdoFrames()[1], "185#A5 02 01");

    network.sendFromMaster(0x205, {0x11, 0x22, 0x33});
    ASSERT_TRUE(OrxTest::waitFor([&] { return node.value(node.analogOut) == 0x3322; }));
    EXPECT_EQ(node.value(node.digitalOut), 0x11);

    // Too short for the mapping: dropped.
    network.sendFromMaster(0x205, {0x44, 0x55});
    EXPECT_EQ(upload(0x6411, 1), "585#4B 11 64 01 22 33 00 00");

    // Configuration is closed while operational.
    EXPECT_EQ(download(0x1A00, 0, 0, 1), "585#80 00 1A 00 22 00 00 08");
    EXPECT_EQ(download(0x1400, 2, 1, 1), "585#80 00 14 02 22 00 00 08");
    EXPECT_EQ(tpdoFrames().size(), 2u) << "nothing changed, nothing more sent";
}

TEST_F(LocalPDOEndToEndTest, EventTimerRepeatsTheFrame)
{
    ASSERT_EQ(node.TxPDO(0)->mapProcessData(CObjDicIndex(0x6402, 1)), 0);
    resetNode(); // the application reset resolves the mapping
    EXPECT_EQ(download(0x1800, 5, 20, 2), "585#60 00 18 05 00 00 00 00");
    node.setValue(node.counterIn, std::uint32_t(0x01020304));
    nmt(0x01, 5);
    ASSERT_TRUE(OrxTest::waitFor([&] { return tpdoFrames().size() >= 4; }));
    for (const std::string& text : tpdoFrames())
        EXPECT_EQ(text, "185#04 03 02 01");
}

// SDO writes on the dispatch thread, the cycle on the device thread and the
// application in the test's thread all touch the PDO configuration at once.
TEST_F(LocalPDOEndToEndTest, ConfigurationChangesWhileTheCycleRuns)
{
    ASSERT_EQ(node.TxPDO(0)->mapProcessData(CObjDicIndex(0x6402, 1)), 0);
    ASSERT_EQ(node.RxPDO(0)->mapProcessData(CObjDicIndex(0x6411, 1)), 0);
    resetNode();
    nmt(0x01, 5);
    std::uint16_t inhibit = 0;
    for (std::uint16_t i = 1; i <= 30; ++i) {
        inhibit = static_cast<std::uint16_t>(i % 4 * 10);
        ASSERT_EQ(download(0x1800, 3, inhibit, 2), "585#60 00 18 03 00 00 00 00");
        ASSERT_EQ(download(0x1800, 5, i % 3 == 0 ? 5 : 0, 2), "585#60 00 18 05 00 00 00 00");
        node.setValue(node.counterIn, std::uint32_t(i));
        network.sendFromMaster(0x205, {static_cast<std::uint8_t>(i), 0});
        node.TxPDO(0)->setRtrAllowed(i % 2 == 0);
        node.RxPDO(0)->setRtrAllowed(i % 2 == 0);
    }
    EXPECT_EQ(node.TxPDO(0)->inhibitTime_100us(), inhibit);
    EXPECT_TRUE(network.recorder().waitForFrame([](const CCANMsg& f) { return frameText(f) == "185#1E 00 00 00"; }));
    EXPECT_TRUE(OrxTest::waitFor([&] { return node.value(node.analogOut) == 30; }));
}

} // namespace LocalPDOEndToEndTests
