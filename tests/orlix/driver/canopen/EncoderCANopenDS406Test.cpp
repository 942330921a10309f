// The CiA 406 encoder driver on a configured CANopen bus with an encoder
// twin: position with its offset, speed unscaled, position events, emergency
// messages, and the entries its factory refuses.
#include "orlix/common/Exceptions.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/Encoder/EncoderCANopenDS406.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds406/EncoderDevice.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/orlix/driver/canopen/LocalTwin.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/parlo/DS406TestEncoder.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <atomic>

namespace {

using CANopenTest::CCANopenNetwork;

// The offset of -200 is what turns the raw position 1000 into 800 in the position test.
const char* const kEncoders = R"(
    <Device Name="Enc"><Type>Orx::CEncoderCANopenDS406</Type><Bus>CAN1</Bus><NodeId>20</NodeId>
      <CANopenDevice>Zub::DS406::CEncoderDevice</CANopenDevice><PositionOffset>-200</PositionOffset></Device>)";

class EncoderCANopenDS406Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The twin has to be on the network before the connect, which fails for a configured node
        // that does not answer.
        ASSERT_TRUE(twin.start());
        network.configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"), kEncoders));
        Orx::CEnvironment::getInstance()->connect();
        // The request does not mean the node has already switched. PDOs flow only in the
        // operational state, so the tests wait for the twin to reach it before they change values.
        CCANopenNetwork::bus()->requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
        ASSERT_TRUE(OrxTest::waitFor([&] { return twin.node().getNmtState() == Zub::CNmtSlave::OPERATIONAL; }));
        // The lookup goes by the general encoder interface; the cast gives null if the name
        // belongs to another class, and the assertion then stops the setup.
        encoder = dynamic_cast<Orx::CEncoderCANopenDS406*>(Orx::IEncoderInterface::NameServer.lookup("Enc"));
        ASSERT_NE(nullptr, encoder);
    }
    void TearDown() override { CCANopenNetwork::shutdownEnvironment(); }

    // Outlives the encoder, whose events may still be under way.
    ParloTest::CEventRecorder events;
    // Starts with no nodes of its own. It must be declared before twin, which joins its simulated
    // bus at construction.
    CCANopenNetwork network{{}};
    CANopenTest::CLocalTwin<ParloTest::CDS406TestEncoder> twin{network.simBus(), 20};
    Orx::CEncoderCANopenDS406* encoder = nullptr;
};

// Values set in the twin reach the driver with a delay, so each reading is polled until it
// matches. The first is 1000 - 200 = 800.
TEST_F(EncoderCANopenDS406Test, PositionCarriesTheOffsetAndSpeedIsUnscaled)
{
    encoder->setEventListener(&events);
    EXPECT_TRUE(encoder->supportsDeviceEvents());
    EXPECT_EQ(0x4u, encoder->supportedEvents().value());
    ASSERT_TRUE(ParloTest::setLocalValue(twin.node(), 0x6020, 1, 1000));
    EXPECT_TRUE(events.waitFor(2));
    EXPECT_TRUE(OrxTest::waitFor([&] { return encoder->position() == 800.0; }));
    // 0xFFFB is -5 as a signed 16-bit number, and the driver hands it on without a factor.
    ASSERT_TRUE(ParloTest::setLocalValue(twin.node(), 0x6030, 1, 0xFFFB));
    EXPECT_TRUE(OrxTest::waitFor([&] { return encoder->speed() == -5.0; }));
    // The sum wraps as the encoder's 32-bit counts do.
    ASSERT_TRUE(ParloTest::setLocalValue(twin.node(), 0x6020, 1, 0x80000000u));
    // 0x80000000 is -2147483648 as a signed count. Subtracting 200 leaves the 32-bit range and
    // wraps to 2147483448.
    EXPECT_TRUE(OrxTest::waitFor([&] { return encoder->position() == 2147483448.0; }));
    EXPECT_EQ(encoder, encoder->device());
}

TEST_F(EncoderCANopenDS406Test, EmergenciesReachTheDeviceSignal)
{
    std::atomic<int> count{0};
    // Off the signal before count goes: the encoder outlives this test's body.
    const boost::signals2::scoped_connection connection =
        encoder->emergencyOccurred().connect([&](const Zub::CEmcyMsg& message, Orx::IDeviceInterface* sender) {
            // Counts only the emergency sent below, and only when the signal names this encoder as
            // the sender.
            if (sender == encoder && message.emergencyErrorCode() == 0x5000)
                ++count;
        });
    // 0x80 + 20 is the emergency identifier of node 20. The error code comes first with its low
    // byte leading, so 0x00, 0x50 gives the 0x5000 the handler looks for.
    ASSERT_EQ(0, twin.send(0x80 + 20, {0x00, 0x50, 0x01, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(OrxTest::waitFor([&] { return count.load() == 1; }));
}

// Works on the factory alone: no twin is started and nothing connects, because both entries are
// refused while the driver is being created.
TEST(EncoderCANopenDS406Factory, ASimulatedEncoderHasNoFactoryAndANonEncoderNodeIsRefused)
{
    CCANopenNetwork network({});
    network.configure(CANopenTest::configurationXml(CANopenTest::busXml("CAN1"), ""));
    auto factory = Orx::CEnvironment::getInstance()->getDeviceFactoryRegistry().get("Orx::CEncoderCANopenDS406");
    // The Simulated flag makes the factory ask the registry for Orx::CSimEncoder. That name is not
    // registered, so the error names it and not the class of the entry.
    const auto simulated = OrxTest::parseXml(R"(<Device Name="SimEnc"><Bus>CAN1</Bus><NodeId>21</NodeId>
        <CANopenDevice>Zub::DS406::CEncoderDevice</CANopenDevice><Simulated>true</Simulated></Device>)");
    EXPECT_EQ("Factory Orx::CSimEncoder does not exist in factory registry",
              OrxTest::messageOf<Orx::CConfigurationException>(
                  [&] { factory->createObject(simulated.get_child("Device")); }));
    // Here the node class is known and the node can be made, but its logical device 0 is a drive,
    // so the type check refuses it.
    const auto drive = OrxTest::parseXml(R"(<Device Name="NoEnc"><Bus>CAN1</Bus><NodeId>22</NodeId>
        <CANopenDevice>Zub::DS402::CDriveDevice</CANopenDevice></Device>)");
    EXPECT_EQ("Device NoEnc (CANopenDevice \"Zub::DS402::CDriveDevice\"): logical device 0 is of another class, "
              "expected Zub::DS406::CEncoderDevice",
              OrxTest::messageOf<Orx::CConfigurationException>([&] { factory->createObject(drive.get_child("Device")); }));
    // The refused entry must not leave its node registered, or ID 22 would stay taken.
    EXPECT_FALSE(CCANopenNetwork::bus()->isNodeIdOnBus(22));
    // There is no fixture to do this here, and it has to happen before the local network is
    // destroyed.
    CCANopenNetwork::shutdownEnvironment();
}

} // namespace
