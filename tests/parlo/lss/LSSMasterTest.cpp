/*
 * Drives the LSS master against simulated slaves and checks the frames it sends, the return codes
 * for refusals and silence, and what a change of bit rate does to the bus. Requests run from the
 * master's bus to a slave attached to a peer's bus, and answers come back through the listener
 * registered in SetUp(). Configuring a slave needs it in configuration state first. The global
 * switch is not confirmed, so tests poll the slave before going on.
 */
#include "parlo/lss/LSSMaster.h"

#include "parlo/bus/CANopenBus.h"
#include "parlo/controller/CANController.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/ParloFakes.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/FrameText.h"
#include "tests/support/parlo/PeerNetwork.h"
#include "tests/support/parlo/TestLssSlave.h"
#include "zub/Sigslot.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

using ParloTest::frameText;
using Zub::CIdentityObject;
using Zub::CLSSMaster;

// Vendor, product code, revision and serial number; the two identities differ in the serial number
// alone, so one address range can match both.
const unsigned int IDENTITY_A[4] = {0x9A, 0x31234, 0x10002, 0x12345678};
const unsigned int IDENTITY_B[4] = {0x9A, 0x31234, 0x10002, 0x12345679};

// The rates of the bus's bitRateChanged signal, in order.
class CBitRateRecorder : public sigslot::has_slots<>
{
public:
    explicit CBitRateRecorder(Zub::CCANopenBus& bus) { bus.bitRateChanged.connect(this, &CBitRateRecorder::changed); }
    // Disconnects while the mutex and the list still exist; the base class destructor runs after
    // they are gone.
    ~CBitRateRecorder() override { disconnect_all(); }
    void changed(Zub::eBaudRate rate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rates.push_back(rate);
    }
    std::vector<Zub::eBaudRate> rates()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rates;
    }

private:
    std::mutex m_mutex;
    std::vector<Zub::eBaudRate> m_rates;
};

class LSSMasterTest : public ::testing::Test
{
protected:
    LSSMasterTest() : net({3, 6}), lss(&net.master()) {}
    void SetUp() override
    {
        ASSERT_TRUE(net.connect());
        net.master().addListener(lss);
        // Uses the peer's bus, so it comes after connect(). The slave's LSS node id 5 is separate
        // from the peers' node ids 3 and 6.
        slaveA.reset(new ParloTest::CTestLssSlave(net.peer(0).bus(), IDENTITY_A, 5));
    }
    void TearDown() override
    {
        net.master().removeListener(lss);
    }
    std::string lastRequest()
    {
        const auto frames = slaveA->requests();
        return frames.empty() ? std::string() : frameText(frames.back());
    }

    ParloTest::CPeerNetwork net;
    CLSSMaster lss;
    std::unique_ptr<ParloTest::CTestLssSlave> slaveA;
};

TEST_F(LSSMasterTest, ConfigureNodeIdAndItsErrors)
{
    ASSERT_EQ(0, lss.switchToStateConfigurationGlobal());
    ASSERT_TRUE(OrxTest::waitFor([&] { return slaveA->inConfiguration(); }));
    EXPECT_EQ(0, lss.configureNodeId(5));
    EXPECT_EQ("7E5#11 05 00 00 00 00 00 00", lastRequest());
    slaveA->setAnswerError(1);
    EXPECT_EQ(-1282, lss.configureNodeId(5));
    slaveA->setAnswerError(0xFF);
    EXPECT_EQ(-1284, lss.configureNodeId(5));
}

TEST_F(LSSMasterTest, BitRatesAndTheirTableIndex)
{
    lss.switchToStateConfigurationGlobal();
    ASSERT_TRUE(OrxTest::waitFor([&] { return slaveA->inConfiguration(); }));
    const std::size_t before = slaveA->requests().size();
    ParloTest::CDiagCapture log;
    // 100 kbit/s is refused before a frame is sent, hence the unchanged request count.
    EXPECT_EQ(-22, lss.configureBaudRate(Zub::BAUDRATE_100K));
    EXPECT_EQ(before, slaveA->requests().size());
    EXPECT_EQ(1, log.countContaining("Return code  -22"));
    // Byte 1 is the table, 0, and byte 2 the index in it; automatic detection is index 9.
    EXPECT_EQ(0, lss.configureBaudRate(Zub::BAUDRATE_AUTO));
    EXPECT_EQ("7E5#13 00 09 00 00 00 00 00", lastRequest());
    slaveA->setAnswerError(1);
    EXPECT_EQ(-792, lss.configureBaudRate(Zub::BAUDRATE_500K));
    // There is no answer to wait for, so the error set above does not matter and the frame has to
    // be awaited at the slave. C8 00 is a delay of 200 ms, low byte first.
    EXPECT_EQ(0, lss.activateBaudRate());
    ASSERT_TRUE(OrxTest::waitFor([&] { return lastRequest() == "7E5#15 C8 00 00 00 00 00 00"; }));
}

TEST_F(LSSMasterTest, SelectiveSwitchConfirmedOrNot)
{
    // Sent as four frames, 0x40 to 0x43, one for each part of the identity. The slave confirms the
    // switch, so no polling is needed here.
    ASSERT_EQ(0, lss.switchToStateConfiguration(CIdentityObject(0x9A, 0x31234, 0x10002, 0x12345678)));
    EXPECT_TRUE(slaveA->inConfiguration());
    const auto frames = slaveA->requests();
    // Keeps size() - 4 below from wrapping around.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ("7E5#40 9A 00 00 00 00 00 00", frameText(frames[frames.size() - 4]));
    EXPECT_EQ("7E5#43 78 56 34 12 00 00 00", frameText(frames.back()));
    // A selective switch without confirmation has its own code, -1283, where a store or a node id
    // request left unanswered gives -1281.
    slaveA->setSilent(true);
    EXPECT_EQ(-1283, lss.switchToStateConfiguration(CIdentityObject(0x9A, 0x31234, 0x10002, 0x12345678)));
}

TEST_F(LSSMasterTest, InquiriesAndAFreshRequestForEach)
{
    lss.switchToStateConfigurationGlobal();
    ASSERT_TRUE(OrxTest::waitFor([&] { return slaveA->inConfiguration(); }));
    CIdentityObject identity;
    ASSERT_EQ(0, lss.inquireLSSAddress(identity));
    EXPECT_EQ(0x9Au, identity.vendorId());
    EXPECT_EQ(0x31234u, identity.productCode());
    EXPECT_EQ(0x10002u, identity.revisionNumber());
    EXPECT_EQ(0x12345678u, identity.serialNumber());
    unsigned char nodeId = 0;
    ASSERT_EQ(0, lss.inquireNodeId(nodeId));
    EXPECT_EQ(5, nodeId);
    // Four requests, 0x5A to 0x5D, fetch the four numbers of the identity, and 0x5E fetches the
    // node id. The successful calls above account for the five frames that size() - 5 counts on.
    const auto frames = slaveA->requests();
    std::vector<std::string> last5;
    for (std::size_t i = frames.size() - 5; i < frames.size(); ++i)
        last5.push_back(frameText(frames[i]));
    EXPECT_EQ((std::vector<std::string>{"7E5#5A 00 00 00 00 00 00 00", "7E5#5B 00 00 00 00 00 00 00",
                                        "7E5#5C 00 00 00 00 00 00 00", "7E5#5D 00 00 00 00 00 00 00",
                                        "7E5#5E 00 00 00 00 00 00 00"}),
              last5);
}

TEST_F(LSSMasterTest, StoreWaitsLongerAndKeepsTheTimeout)
{
    lss.switchToStateConfigurationGlobal();
    ASSERT_TRUE(OrxTest::waitFor([&] { return slaveA->inConfiguration(); }));
    EXPECT_EQ(0, lss.storeConfiguration());
    // The longer wait holds for the store alone: the time-out is back at 200 after success and,
    // below, after a failure.
    EXPECT_EQ(200, lss.transferTimeout());
    slaveA->setSilent(true);
    EXPECT_EQ(-1281, lss.storeConfiguration());
    EXPECT_EQ(200, lss.transferTimeout());
}

TEST_F(LSSMasterTest, IdentifyWithNoneAndWithTwoSlaves)
{
    Zub::CLSSAddressRange range;
    range.setVendorId(0x9A);
    range.setProductCode(0x31234);
    range.setRevisionRange(0, 0xFFFFFFFF);
    // Both serial numbers, ending in 78 and 79, lie in this range.
    range.setSerialRange(0x12345670, 0x1234567F);
    slaveA->setSilent(true);
    // Starts as the opposite of the expected result, which proves that identify() writes it.
    // Silence is a result here, not an error.
    bool found = true;
    EXPECT_EQ(0, lss.identify(range, found));
    EXPECT_FALSE(found);
    slaveA->setSilent(false);
    ParloTest::CTestLssSlave slaveB(net.peer(1).bus(), IDENTITY_B, 6);
    EXPECT_EQ(0, lss.identify(range, found));
    EXPECT_TRUE(found);
    // The second slave's answer is stale for the next request, which the
    // slaves leave unanswered outside configuration state.
    EXPECT_EQ(-1281, lss.configureNodeId(7));
}

TEST_F(LSSMasterTest, StaleIdentificationAnswerNeverCompletesALaterRequest)
{
    // 0x4F is a slave's answer to an identification, sent here twice without a request. Since the
    // slave itself stays silent, a 0 from the calls below would mean that a stale answer was taken
    // for theirs.
    Zub::CCANMsg stale(0x7E4, 8);
    stale[0] = 0x4F;
    net.peer(0).send(stale);
    net.peer(0).send(stale);
    // Being silent stops the answers, not the state change, so the switch can still be awaited.
    slaveA->setSilent(true);
    lss.switchToStateConfigurationGlobal();
    ASSERT_TRUE(OrxTest::waitFor([&] { return slaveA->inConfiguration(); }));
    EXPECT_EQ(-1281, lss.storeConfiguration());
    EXPECT_EQ(-1281, lss.configureNodeId(5));
}

TEST_F(LSSMasterTest, IdentifyNonConfigured)
{
    bool found = true;
    EXPECT_EQ(0, lss.identifyNonConfigured(found));
    EXPECT_FALSE(found);
    // Node id 0xFF marks a slave without one, so this slave answers and slaveA with id 5 does not.
    ParloTest::CTestLssSlave fresh(net.peer(1).bus(), IDENTITY_B, 0xFF);
    EXPECT_EQ(0, lss.identifyNonConfigured(found));
    EXPECT_TRUE(found);
}

TEST_F(LSSMasterTest, ClosedBusAndBitRateSelection)
{
    EXPECT_EQ(0, lss.selectBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(net.master().isConnected());
    net.master().close();
    EXPECT_EQ(-819, lss.switchToStateConfigurationGlobal());
    EXPECT_EQ(-819, lss.configureNodeId(5));
    EXPECT_EQ(-819, lss.activateBaudRate());
    bool found = false;
    Zub::CLSSAddressRange range;
    EXPECT_EQ(-819, lss.identify(range, found));
}

TEST_F(LSSMasterTest, BitRateSelectionKeepsBootupReportingOfAConnectedBus)
{
    for (const bool reporting : {true, false}) {
        SCOPED_TRACE(reporting);
        net.master().setBootupReporting(reporting);
        ASSERT_EQ(0, lss.selectBaudRate(Zub::BAUDRATE_250K));
        EXPECT_TRUE(net.master().isConnected());
        EXPECT_EQ(Zub::BAUDRATE_250K, net.master().CANController()->getBaudRate());
        EXPECT_EQ(reporting, net.master().isBootupReporting());
    }
    // A bus that was not connected gets a new connection, reporting off.
    net.master().close();
    // Set while the bus is closed, so the check below shows that the new connection turns it off.
    net.master().setBootupReporting(true);
    ASSERT_EQ(0, lss.selectBaudRate(Zub::BAUDRATE_125K));
    EXPECT_TRUE(net.master().isConnected());
    EXPECT_FALSE(net.master().isBootupReporting());
}

TEST_F(LSSMasterTest, RetryAfterARefusedRateOpensTheSameConnection)
{
    CBitRateRecorder changes(net.master());
    net.master().setBootupReporting(true);
    net.controller().refuse(Zub::BAUDRATE_800K);
    // The adapter does not open at the rate: the change fails, the bus is
    // left closed, and so after a second attempt.
    EXPECT_EQ(-792, lss.selectBaudRate(Zub::BAUDRATE_800K));
    EXPECT_FALSE(net.master().isConnected());
    EXPECT_EQ(-792, lss.selectBaudRate(Zub::BAUDRATE_800K));
    EXPECT_FALSE(net.master().isConnected());
    EXPECT_TRUE(changes.rates().empty());
    // A rate the adapter takes: the connection goes on, reporting with it.
    ASSERT_EQ(0, lss.selectBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(net.master().isConnected());
    EXPECT_EQ(Zub::BAUDRATE_250K, net.master().CANController()->getBaudRate());
    EXPECT_TRUE(net.master().isBootupReporting());
    // One entry: the refused attempts signalled nothing.
    EXPECT_EQ(std::vector<Zub::eBaudRate>{Zub::BAUDRATE_250K}, changes.rates());

    // The client's close ends a connection that a change left closed: the
    // next change opens a new one.
    EXPECT_EQ(-792, lss.selectBaudRate(Zub::BAUDRATE_800K));
    // Returns 0 on the already closed bus and ends the pending reconnection, so reporting is off
    // afterwards and the new connection signals no rate change.
    EXPECT_EQ(0, net.master().close());
    ASSERT_EQ(0, lss.selectBaudRate(Zub::BAUDRATE_125K));
    EXPECT_TRUE(net.master().isConnected());
    EXPECT_FALSE(net.master().isBootupReporting());
    EXPECT_EQ(std::vector<Zub::eBaudRate>{Zub::BAUDRATE_250K}, changes.rates());
}

TEST(LSSMasterBitRateTest, RetryAfterAFailedCloseOpensTheSameConnection)
{
    // Declared before the bus that is given a pointer to it, so the bus is destroyed first.
    ParloTest::CFakeController controller;
    Zub::CCANopenBus bus;
    bus.setController(&controller);
    ASSERT_EQ(0, bus.connectToNetwork(Zub::BAUDRATE_500K));
    bus.setBootupReporting(true);
    CLSSMaster lss(&bus);
    controller.closeResult = -ZUB_ERR_CAN_FUNCTION_FAILED;
    {
        ParloTest::CDiagCapture log;
        EXPECT_EQ(-ZUB_ERR_CAN_FUNCTION_FAILED, lss.selectBaudRate(Zub::BAUDRATE_250K));
        EXPECT_EQ(1, log.countContaining("Return code  -782"));
    }
    // A failed close still leaves the bus disconnected; the retry below brings the connection back
    // with its bootup reporting.
    EXPECT_FALSE(bus.isConnected());
    controller.closeResult = 0;
    ASSERT_EQ(0, lss.selectBaudRate(Zub::BAUDRATE_250K));
    EXPECT_TRUE(bus.isConnected());
    EXPECT_EQ(Zub::BAUDRATE_250K, controller.getBaudRate());
    EXPECT_TRUE(bus.isBootupReporting());
    EXPECT_EQ(0, bus.close());
}

} // namespace
