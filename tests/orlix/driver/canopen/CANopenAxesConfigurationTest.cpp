// The configuration folder "canopen_axes" opened as a client would, on the
// simulated CAN bus with drive and encoder twins: connect and start, move
// and home, read and write the channels on the drives' own I/O, then
// disconnect and shut down.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/axis/IEncoderInterface.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/canopen/Axis/ElmoAxis.h"
#include "orlix/driver/canopen/Axis/Epos4Axis.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "orlix/driver/canopen/Axis/SmcAxis.h"
#include "orlix/driver/canopen/Axis/TmcmAxis.h"
#include "orlix/driver/canopen/AxisSystem/MultiAxisSystem.h"
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/slave/NmtSlave.h"
#include "tests/orlix/driver/canopen/CANopenTestNetwork.h"
#include "tests/orlix/driver/canopen/LocalTwin.h"
#include "tests/support/parlo/DS406TestEncoder.h"
#include "tests/support/parlo/Ds402TestDrive.h"
#include "tests/support/parlo/EposTestDrive.h"
#include "tests/support/parlo/LocalNodeValues.h"

#include <gtest/gtest.h>

namespace {

using CANopenTest::CLocalTwin;
using ParloTest::CDs402TestDrive;

// Finds an object by its configured name in the name server of the interface or channel class T.
template <class T> T* lookup(const std::string& name)
{
    return T::NameServer.lookup(name);
}

// Looks the axis up by its interface and casts it down. A null result means the name is bound to
// an axis that is neither a T nor derived from it, which is what the class checks below rely on.
template <class T> T* axis(const std::string& name)
{
    return dynamic_cast<T*>(lookup<Orx::IAxisInterface>(name));
}

// Brings the whole configuration up on twins and takes it down again for each test. The twins must
// run and hold their drive data before connect(), because axes such as the EPOS one read their
// geometry from the drive.
class CANopenAxesConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once and gtest then skips the test body, but TearDown
        // still runs.
        for (Zub::CSlaveDevice* node : nodes())
            ASSERT_TRUE(startTwin(node));
        // Further logical devices of a CiA 402 node repeat the 6000h objects at steps of 800h, so
        // the mode displays set below are 6861h and 7061h.
        tmcm.node().addLogicalDeviceObjects(1);
        tmcm.node().addLogicalDeviceObjects(2);
        // Axes 1 and 2 of the module are plain entries: their mode display
        // shows profile position already, as no state machine runs there.
        tmcm.node().setValue<signed char>(0x6061 + 0x800, 0, 1);
        tmcm.node().setValue<signed char>(0x6061 + 0x1000, 0, 1);
        // The EPOS drive's geometry: gear 3/2, 512 pulses, notation -3.
        epos.node().setValue<std::uint32_t>(0x200C, 2, 50000);
        epos.node().setValue<std::uint32_t>(0x200C, 3, 3);
        epos.node().setValue<std::uint32_t>(0x200C, 4, 2);
        epos.node().setValue<std::uint32_t>(0x2210, 1, 512);
        epos.node().setValue<signed char>(0x608B, 0, -3);

        network.fresh();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/canopen_axes");
        Orx::CEnvironment::getInstance()->connect();
        // CANopen nodes exchange process data only in the operational state, so the tests may not
        // begin before each twin has followed the start command.
        CANopenTest::CCANopenNetwork::bus()->requestCommunicationStateChange(Orx::CCommunicationStateRequest::START);
        for (Zub::CSlaveDevice* node : nodes())
            ASSERT_TRUE(OrxTest::waitFor([&] { return node->getNmtState() == Zub::CNmtSlave::OPERATIONAL; }));
    }
    void TearDown() override
    {
        // The twins are fixture members and outlive TearDown, so the drives still answer while the
        // environment disconnects.
        Orx::CEnvironment::getInstance()->disconnect();
        CANopenTest::CCANopenNetwork::shutdownEnvironment();
    }

    // Runs the twin on its own thread and waits until it has booted to pre-operational, the state
    // from which SetUp later starts it.
    bool startTwin(Zub::CSlaveDevice* node)
    {
        node->startProcessing(Zub::CSlaveDevice::DEVICE_THREAD);
        return OrxTest::waitFor([&] { return node->getNmtState() == Zub::CNmtSlave::PRE_OPERATIONAL; });
    }
    // Both loops of SetUp go through this list: a twin added below but left out here is neither
    // started nor waited for.
    std::vector<Zub::CSlaveDevice*> nodes()
    {
        return {&lift.node(), &epos.node(), &epos4.node(), &elmo.node(), &slave.node(),
                &smc.node(),  &tmcm.node(), &ruler.node(), &armX.node(), &armY.node()};
    }

    // Must stay ahead of the twins: they take its bus on construction, and members are destroyed
    // in reverse order, so the bus goes last.
    CANopenTest::CCANopenNetwork network{{}};
    CLocalTwin<CDs402TestDrive> lift{network.simBus(), 2};
    CLocalTwin<ParloTest::CEposTestDrive> epos{network.simBus(), 3};
    CLocalTwin<ParloTest::CEpos4TestDrive> epos4{network.simBus(), 4};
    CLocalTwin<CDs402TestDrive> elmo{network.simBus(), 5};
    CLocalTwin<CDs402TestDrive> slave{network.simBus(), 6};
    CLocalTwin<CDs402TestDrive> smc{network.simBus(), 7};
    CLocalTwin<CDs402TestDrive> tmcm{network.simBus(), 8};
    CLocalTwin<ParloTest::CDS406TestEncoder> ruler{network.simBus(), 12};
    CLocalTwin<CDs402TestDrive> armX{network.simBus(), 14};
    CLocalTwin<CDs402TestDrive> armY{network.simBus(), 15};
};

TEST_F(CANopenAxesConfiguration, EveryAxisIsBuiltOnItsDriveAndTheSimulatedOneOnTheSimulation)
{
    EXPECT_NE(nullptr, axis<Orx::CAxisCANopenDS402>("Lift"));
    EXPECT_NE(nullptr, axis<Orx::CEposAxis>("Plunger"));
    EXPECT_NE(nullptr, axis<Orx::CEpos4Axis>("Rotor"));
    EXPECT_NE(nullptr, axis<Orx::CElmoAxis>("GantryX"));
    EXPECT_NE(nullptr, axis<Orx::CSmcAxis>("Feeder"));
    EXPECT_NE(nullptr, axis<Orx::CSimAxis>("Spare"));
    auto* x = axis<Orx::CTmcmAxis>("StackerX");
    auto* z = axis<Orx::CTmcmAxis>("StackerZ");
    ASSERT_NE(nullptr, x);
    ASSERT_NE(nullptr, z);
    // StackerX and StackerZ are two axes of one module and must share a single CANopen node.
    EXPECT_EQ(x->getCANopenDevice()->CANopenNode(), z->getCANopenDevice()->CANopenNode());
    // The EPOS axis took its geometry from the drive.
    auto* plunger = axis<Orx::CEposAxis>("Plunger");
    // Four counts a pulse: 4 * 512 = 2048. The 1500 below is the gear 3/2 times the 1000 of
    // notation -3.
    EXPECT_EQ(2048u, plunger->getEncoderResolution());
    EXPECT_DOUBLE_EQ(1500.0, plunger->revolutionsPerMeter());
    // The gantry slave left its drive's mode alone.
    EXPECT_TRUE(slave.node().journal({0x6060}).empty());
    // The counterpart to the empty journal above: the master's drive did get a mode written, so
    // the journal does record such accesses.
    EXPECT_FALSE(elmo.node().journal({0x6060}).empty());
}

TEST_F(CANopenAxesConfiguration, AxesEnableMoveAndHome)
{
    auto* lift = axis<Orx::CAxisCANopenDS402>("Lift");
    lift->enable();
    lift->moveToPos(5.0, 1.0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return lift->isTargetPosReached(); }));
    // 5.0 arrives as a target position (607Ah) of 5000, that is 1000 counts a unit. The member
    // needs this->, since the local axis pointer hides the twin of the same name.
    EXPECT_EQ(5000, this->lift.node().value<std::int32_t>(0x607A, 0));
    lift->homingInterface()->findHomeWithDefaultMethod();
    EXPECT_TRUE(OrxTest::waitFor([&] { return lift->homingInterface()->isHomingAttained(); }));

    auto* plunger = axis<Orx::CEposAxis>("Plunger");
    plunger->enable();
    EXPECT_TRUE(plunger->isEnabled());
    // The brake is bit 15 of the drive's output word, clear when released and set when applied.
    EXPECT_EQ(0, epos.node().value<std::uint16_t>(0x2078, 1) & 0x8000) << "brake released";
    plunger->disable();
    EXPECT_EQ(0x8000, epos.node().value<std::uint16_t>(0x2078, 1) & 0x8000) << "brake applied";

    auto* stacker = axis<Orx::CTmcmAxis>("StackerX");
    stacker->enable();
    EXPECT_TRUE(stacker->isEnabled());
}

// Inputs are set on a twin and need time to reach the channel, so they are waited for. Outputs are
// compared right after the call, so a write must have arrived at the drive when it returns.
TEST_F(CANopenAxesConfiguration, ChannelsReachTheDrivesIo)
{
    epos.node().setValue<std::uint16_t>(0x2071, 1, 0x4);
    EXPECT_TRUE(OrxTest::waitFor([&] { return lookup<Orx::CDigitalInChannel>("PlungerHome")->isOn(); }));
    lookup<Orx::CDigitalOutChannel>("PlungerLamp")->writeOn(true);
    // Compares the whole word, which the lamp (bit 3) shares with the brake (bit 15). This test
    // never enables or disables the plunger, so the brake bit is still clear.
    EXPECT_EQ(0x8, epos.node().value<std::uint16_t>(0x2078, 1));

    // The object holds integers, so 2499.5 has to be rounded, here up to 2500.
    lookup<Orx::CAnalogOutChannel>("RotorHeater")->writeOutput(2499.5);
    EXPECT_EQ(2500, epos4.node().value<std::int32_t>(0x3182, 1));
    epos4.node().setValue<std::int16_t>(0x3160, 1, 321);
    EXPECT_TRUE(OrxTest::waitFor([&] { return lookup<Orx::CAnalogInChannel>("RotorPressure")->readInput() == 321.0; }));

    elmo.node().setValue<std::int16_t>(0x2205, 1, -40);
    EXPECT_TRUE(OrxTest::waitFor([&] { return lookup<Orx::CAnalogInChannel>("GantryForce")->readInput() == -40.0; }));
    elmo.node().setValue<std::uint32_t>(0x60FD, 0, 0x2);
    EXPECT_TRUE(OrxTest::waitFor([&] { return lookup<Orx::CDigitalInChannel>("GantryLimit")->isOn(); }));

    lookup<Orx::CDigitalOutChannel>("StackerGripper")->writeOn(true);
    EXPECT_EQ(0x1u, tmcm.node().value<std::uint32_t>(0x2703, 1));

    // The position is not the raw count: 1000 on the encoder must come out as 800.0.
    ASSERT_TRUE(ParloTest::setLocalValue(ruler.node(), 0x6020, 1, 1000));
    Orx::IEncoderInterface* encoder = lookup<Orx::IEncoderInterface>("Ruler");
    EXPECT_TRUE(OrxTest::waitFor([&] { return encoder->position() == 800.0; }));
}

// When the twin first switched to homing mode (6060h = 6).
std::chrono::steady_clock::time_point homingStart(const CDs402TestDrive& twin)
{
    for (const CDs402TestDrive::CAccess& access : twin.accesses())
        if (access.kind == 'W' && access.index == 0x6060 && access.value == 6)
            return access.at;
    // With no homing recorded the latest possible time is returned, so a drive that never began
    // cannot pass as the earlier one, and callers can test for "not started".
    return std::chrono::steady_clock::time_point::max();
}

// Looks at bit 8, the halt bit, of the last control word only, since a later word may lift the
// halt. A drive that got no control word does not count as halted.
bool halted(const CDs402TestDrive& twin)
{
    const std::vector<std::uint16_t> words = twin.controlWords();
    return !words.empty() && (words.back() & 0x0100) != 0;
}

TEST_F(CANopenAxesConfiguration, MultiAxisSystemHomesMovesAndStopsTheDrives)
{
    auto* arm = dynamic_cast<Orx::CMultiAxisSystem*>(Orx::IAxisSystem::NameServer.lookup("Arm"));
    ASSERT_NE(nullptr, arm);
    arm->enableDrives();

    // Homing on the current position: X (priority 1) before Y (priority 0).
    armX.node().setValue<signed char>(0x6098, 0, 35);
    armY.node().setValue<signed char>(0x6098, 0, 35);
    arm->findHome();
    ASSERT_TRUE(OrxTest::waitFor([&] { return arm->isHomingAttained(); }, std::chrono::milliseconds(15000)));
    // Each axis starts homing when its mode is switched, so the two switching times give the
    // order.
    EXPECT_LT(homingStart(armX.node()), homingStart(armY.node()));

    arm->moveToPositionXY(Orx::CPoint(5.0, -3.0), 1.0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return arm->isTargetReached(); }));
    EXPECT_EQ(5000, armX.node().value<std::int32_t>(0x607A, 0));
    EXPECT_EQ(-3000, armY.node().value<std::int32_t>(0x607A, 0));
    const Orx::CPoint at = arm->actualPositionXY();
    EXPECT_DOUBLE_EQ(5.0, at.x());
    EXPECT_DOUBLE_EQ(-3.0, at.y());

    // The last device error is that of axis 0's node, not Y's.
    ASSERT_EQ(0, armY.send(0x80 + 15, {0x10, 0x23, 0x01, 0, 0, 0, 0, 0}));
    // Waiting for Y's own error first proves that the message was handled; otherwise the 0 below
    // might only mean that it was read too early.
    ASSERT_TRUE(OrxTest::waitFor([&] { return arm->axisAt(1)->device()->readLastDevErr() == 0x2310u; }));
    EXPECT_EQ(0u, arm->readLastDevErr());
    ASSERT_EQ(0, armX.send(0x80 + 14, {0x10, 0x81, 0x11, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(OrxTest::waitFor([&] { return arm->readLastDevErr() == 0x8110u; }));

    // A homing that does not end (method 1 finds no switch on the twin),
    // stopped: both drives are halted.
    armX.node().setValue<signed char>(0x6098, 0, 1);
    // Without clearing, homingStart would find the first homing and the wait below would end at
    // once; halted() could likewise see old control words.
    armX.node().clearJournal();
    armY.node().clearJournal();
    arm->findHome();
    // Stops only once X is really homing, so that there is a movement to break off.
    ASSERT_TRUE(OrxTest::waitFor([&] { return homingStart(armX.node()) != std::chrono::steady_clock::time_point::max(); }));
    arm->stopMovement();
    EXPECT_FALSE(arm->isHomingAttained());
    EXPECT_TRUE(halted(armX.node()));
    // Y has the lower priority and was still waiting for X, yet the stop must reach it too.
    EXPECT_TRUE(halted(armY.node()));
}

} // namespace
