// The CiA 402 axis and its homing against the drive twin: state changes and
// their refusals, quick stops, moves with polarity and offset, the
// conversions of the prepared moves, homing, device events and emergency
// messages, and what a drive without the needed operation mode does.
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "parlo/emcy/EmcyMsg.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/parlo/profiles/ds402/QuickStopCheck.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using ParloTest::CDs402TestDrive;
using Journal = std::vector<std::string>;

// 1 mm = 1000 increments, 1 mm/s = 60 velocity units, 1 mm/s² = 1 unit.
boost::property_tree::ptree axisKeys(int polarity = 1, int offset = 0)
{
    // One revolution is 1000 increments and thus 1 mm, so 1 mm/s is 60 revolutions per minute,
    // which gives the 60 velocity units. The offset is in increments too: 200 stands for 0.2 mm.
    boost::property_tree::ptree keys;
    keys.put("PositionUnitsPerRevolution", 1000);
    keys.put("VelocityUnitsPerRPM", 1);
    keys.put("AccelerationUnitsPerRPSperS", 1);
    keys.put("MaxVelocity", 100000);
    keys.put("MinPosition", -1000000);
    keys.put("MaxPosition", 1000000);
    keys.put("PositionPolarity", polarity);
    keys.put("PositionOffset", offset);
    return keys;
}

// Runs a real master-side drive object against a simulated drive, the twin. Tests call the axis in
// millimetres and then look at the object dictionary of the twin or at its journal of writes. The
// status travels back to the master on its own time, so conditions that depend on it are mostly
// polled with waitFor. The drive object comes from the bench; the axis only points to it.
class AxisCANopenDS402Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        // Puts mode 1, profile position, into both the requested mode 6060h and the displayed mode
        // 6061h, so the two agree when a test begins.
        twin.setValue<signed char>(0x6060, 0, 1);
        twin.setValue<signed char>(0x6061, 0, 1);
        ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
    }

    Orx::CAxisCANopenDS402& makeAxis(int polarity = 1, int offset = 0)
    {
        // A second call replaces the axis, and references returned earlier then dangle. The
        // journal is cleared after the configuration, so a test sees just the writes caused by its
        // own calls.
        axis = std::make_unique<Orx::CAxisCANopenDS402>(drive, "Axis402");
        axis->setProperties(axisKeys(polarity, offset));
        twin.clearJournal();
        return *axis;
    }

    Journal written(const std::vector<unsigned short>& indexes, std::size_t count)
    {
        return bench.journal(indexes, count);
    }
    // The master's frames as texts, without its requests to read 6061h
    // (see journalWithoutModeReads).
    Journal framesWithoutModeReads()
    {
        // 600h plus the node number is the identifier of SDO requests to the drive. In such a
        // frame 40h asks for a read, and the index follows low byte first, so 61h 60h is 6061h. A
        // frame that differs in any of these is kept.
        Journal out;
        for (const Zub::CCANMsg& frame : bench.network.sent().frames())
            if (frame.getID() != 0x600u + bench.NODE || frame[0] != 0x40 || frame[1] != 0x61 || frame[2] != 0x60)
                out.push_back(frame.toString());
        return out;
    }

    ParloTest::CDriveBench<> bench;
    CDs402TestDrive& twin = bench.twin();
    Zub::DS402::CDriveDevice* drive = nullptr;
    // Declared after the bench and so destroyed before it: the axis must not outlive the drive it
    // points to.
    std::unique_ptr<Orx::CAxisCANopenDS402> axis;
};

// A drive in fault has to be acknowledged before it can be enabled, so enable throws until
// clearFault has run. After enable the state is checked directly, while the end of disable is
// polled.
TEST_F(AxisCANopenDS402Test, EnableIsRefusedInFaultAndSucceedsAfterClearFault)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    ASSERT_TRUE(bench.setState(CDs402TestDrive::FAULT));
    EXPECT_TRUE(a.isInFaultState());
    try {
        a.enable();
        FAIL() << "enable in fault";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(1604u, e.getErrorCode());
    }
    a.clearFault();
    a.enable();
    EXPECT_TRUE(a.isEnabled());
    EXPECT_FALSE(a.isInFaultState());
    a.disable();
    EXPECT_TRUE(OrxTest::waitFor([&] { return !a.isEnabled(); }));
}

// The targets appear as 32-bit two's complement: -2300 is FFFFF704 and -1500 is FFFFFA24. The two
// moves add up to -3800 increments in the drive, which read back as 3.8 + 0.2 = 4.0 mm, the sum of
// 2.5 and 1.5. For the velocity move, -30 units are FFFFFFE2.
TEST_F(AxisCANopenDS402Test, MovesApplyPolarityAndOffsetAsTheConversionsSay)
{
    Orx::CAxisCANopenDS402& a = makeAxis(-1, 200);
    // Target: -1 × (2500 - 200); velocity 2 mm/s = 120 units, no polarity.
    a.moveToPos(2.5, 2.0);
    EXPECT_EQ((Journal{"W607A/00=FFFFF704", "W6081/00=00000078"}), written({0x607A, 0x6081}, 2));
    twin.clearJournal();
    // A distance has no offset: -1 × 1500.
    a.moveDistance(1.5, 1.0);
    EXPECT_EQ((Journal{"W607A/00=FFFFFA24", "W6081/00=0000003C"}), written({0x607A, 0x6081}, 2));
    // The twin's actual position comes back through polarity and offset.
    EXPECT_DOUBLE_EQ(-(-2300 - 1500) / 1000.0 + 0.2, a.actualPosition());
    twin.clearJournal();
    // A velocity move gets the polarity: -1 × 0.5 mm/s × 60.
    a.moveWithVelocity(0.5);
    EXPECT_EQ((Journal{"W60FF/00=FFFFFFE2"}), written({0x60FF}, 1));
}

TEST_F(AxisCANopenDS402Test, ZeroVelocityHaltsAndNegativeVelocityIsRefusedWithoutAFrame)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    a.moveToPos(1.0, 0.0);
    const std::vector<std::uint16_t> words = bench.controlWords(1);
    ASSERT_FALSE(words.empty());
    // 10Fh is the enabled state, 0Fh, with the halt bit 100h. The move is turned into a halt, so
    // neither a target nor a profile velocity is written.
    EXPECT_EQ(0x10F, words.back());
    EXPECT_TRUE(twin.journal({0x607A, 0x6081}).empty());
    twin.clearJournal();
    // Both sides are cleared, because the refusals below are checked twice: in the frames the
    // master sent and in what the twin recorded.
    bench.network.sent().clear();
    EXPECT_THROW(a.moveToPos(1.0, -1.0), Orx::COutOfRangeException);
    EXPECT_THROW(a.moveDistance(1.0, std::nan("")), Orx::COutOfRangeException);
    // The distance below shows the 32-bit limit: 1e7 mm would be 1e10 increments, while a signed
    // 32-bit counter ends near 2.1e9.
    EXPECT_THROW(a.moveWithVelocity(1e9), Orx::COutOfRangeException);
    // Positions beyond the 32-bit counter are refused as well.
    EXPECT_THROW(a.moveDistance(1e7, 1.0), Orx::COutOfRangeException);
    EXPECT_THROW(a.moveToPos(std::numeric_limits<double>::infinity(), 1.0), Orx::COutOfRangeException);
    EXPECT_EQ(Journal{}, framesWithoutModeReads());
    EXPECT_EQ(Journal{}, twin.journalWithoutModeReads());
}

TEST_F(AxisCANopenDS402Test, MotionParametersPrepareAMoveThatStartMotionStarts)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    // Device velocities 12.96 and 12.94 go through one decimal.
    a.setMotionParameter(Orx::IAxisInterface::MOTION_VELOCITY, 12.96 / 60.0);
    EXPECT_EQ(13u, twin.value<std::uint32_t>(0x6081, 0));
    a.setMotionParameter(Orx::IAxisInterface::MOTION_VELOCITY, 12.94 / 60.0);
    EXPECT_EQ(12u, twin.value<std::uint32_t>(0x6081, 0));
    a.setMotionParameter(Orx::IAxisInterface::MOTION_ACCELERATION, 7.9);
    a.setMotionParameter(Orx::IAxisInterface::MOTION_DECELERATION, 5.2);
    a.setMotionParameter(Orx::IAxisInterface::MOTION_TARGET_POSITION, 0.75);
    EXPECT_EQ(7u, twin.value<std::uint32_t>(0x6083, 0));
    EXPECT_EQ(5u, twin.value<std::uint32_t>(0x6084, 0));
    EXPECT_EQ(750, twin.value<std::int32_t>(0x607A, 0));
    twin.clearJournal();
    // A parameter outside the enumeration is passed over: no exception and no write.
    a.setMotionParameter(static_cast<Orx::IAxisInterface::eMotionParameter>(9), 1.0);
    EXPECT_EQ(Journal{}, twin.journalWithoutModeReads());

    // The target and velocity were stored in the drive by the calls above; this call adds the
    // start, and the twin then arrives at 750 increments.
    a.startMotion(Orx::IAxisInterface::MOTION_TO_TARGET);
    EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<std::int32_t>(0x6064, 0) == 750; }));
    EXPECT_TRUE(OrxTest::waitFor([&] { return a.isTargetPosReached(); }));
    // The handshake ends with the new set-point bit cleared again.
    ASSERT_TRUE(OrxTest::waitFor([&] {
        const std::vector<std::uint16_t> words = twin.controlWords();
        return !words.empty() && (words.back() & 0x10) == 0;
    }));
    // Counted only after the handshake is over, since its last control word would otherwise change
    // the number and look like a reaction to the refused start.
    const std::size_t words = twin.controlWords().size();
    // An endless start has no drive command on this axis: refused, not ignored.
    try {
        a.startMotion(Orx::IAxisInterface::MOTION_ENDLESS);
        FAIL() << "endless start";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(95u, e.getErrorCode());
    }
    EXPECT_EQ(words, twin.controlWords().size());
}

// The fractions are cut before writing, and the axis reports what the drive holds, 40.0 rather
// than the requested 40.7. Values changed in the drive itself are taken over by connectToDevice.
TEST_F(AxisCANopenDS402Test, MotionProfileIsWrittenAndReportedInAxisUnits)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    a.setMotionProfile(40.7, 30.2);
    EXPECT_EQ(40u, twin.value<std::uint32_t>(0x6083, 0));
    EXPECT_EQ(30u, twin.value<std::uint32_t>(0x6084, 0));
    EXPECT_DOUBLE_EQ(40.0, a.acceleration());
    twin.setValue<std::uint32_t>(0x6083, 0, 11);
    twin.setValue<std::uint32_t>(0x6084, 0, 12);
    a.connectToDevice();
    EXPECT_DOUBLE_EQ(11.0, a.acceleration());
    EXPECT_DOUBLE_EQ(12.0, a.deceleration());
}

// Polarity -1 and offset 300 are there to show up if they were applied by mistake: the homing
// offset 1.2345 mm must arrive as plain 1234, cut from 1234.5, and is read back as 1.234. The
// speeds use the usual factor, so 2.0 gives 120 and 0.5 gives 30.
TEST_F(AxisCANopenDS402Test, HomingConvertsWithoutPolarityAndReportsAttainment)
{
    Orx::CAxisCANopenDS402& a = makeAxis(-1, 300);
    ParloTest::CEventRecorder events;
    a.setEventListener(&events);
    Orx::IHomingInterface* homing = a.homingInterface();
    ASSERT_NE(nullptr, homing);
    homing->setHomingSwitchSpeed(2.0);
    homing->setHomingIndexSpeed(0.5);
    homing->setHomingOffset(1.2345);
    EXPECT_EQ(120u, twin.value<std::uint32_t>(0x6099, 1));
    EXPECT_EQ(30u, twin.value<std::uint32_t>(0x6099, 2));
    EXPECT_EQ(1234, twin.value<std::int32_t>(0x607C, 0));
    EXPECT_DOUBLE_EQ(1.234, homing->getHomingOffset());
    EXPECT_DOUBLE_EQ(2.0, homing->getHomingSwitchSpeed());
    // Speeds the drive would read as huge unsigned values are refused.
    twin.clearJournal();
    EXPECT_THROW(homing->setHomingSwitchSpeed(-1.0), Orx::COutOfRangeException);
    EXPECT_THROW(homing->setHomingIndexSpeed(std::nan("")), Orx::COutOfRangeException);
    EXPECT_THROW(homing->setHomingOffset(1e10), Orx::COutOfRangeException);
    EXPECT_EQ(Journal{}, twin.journalWithoutModeReads());

    // The homing method is a signed byte in the drive. 200 does not fit and arrives as 200 - 256 =
    // -56, which is how the negative, manufacturer-specific methods are reached.
    homing->findHome(200);
    EXPECT_EQ(-56, twin.value<signed char>(0x6098, 0));
    homing->setHomingOffset(0.0);
    homing->findHome(35);
    EXPECT_TRUE(events.waitFor(6));
    EXPECT_TRUE(OrxTest::waitFor([&] { return homing->isHomingAttained(); }));
    homing->setHomingMethod(17);
    EXPECT_EQ(17, twin.value<signed char>(0x6098, 0));
    // The axis, and with it the drive's listener, goes before the recorder.
    axis.reset();
}

// The value is a raw counter reading in increments, not millimetres. It becomes the actual
// position by way of a homing run, which is why a drive in fault refuses it.
TEST_F(AxisCANopenDS402Test, RestorePositionCounterHomesOnTheCounter)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    a.restorePositionCounter(4321);
    EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<std::int32_t>(0x6064, 0) == 4321; }));
    ASSERT_TRUE(bench.setState(CDs402TestDrive::FAULT));
    try {
        a.restorePositionCounter(1);
        FAIL() << "restore in fault";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(517u, e.getErrorCode());
    }
}

TEST_F(AxisCANopenDS402Test, StatusFollowsTheDriveAndEventsAndEmergenciesArrive)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    EXPECT_EQ(0x3FCu, a.supportedEvents().value());
    EXPECT_TRUE(a.supportsDeviceEvents());
    EXPECT_EQ(drive, a.getCANopenDevice());
    EXPECT_EQ(&a, a.device());

    // Profile position mode, not enabled: stopped.
    ASSERT_TRUE(bench.setState(CDs402TestDrive::SWITCHED_ON));
    EXPECT_TRUE(a.isStopped());
    ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
    // 0400h is the target reached bit of the status word. Clearing it in an enabled drive in
    // profile position mode makes the axis count as moving.
    twin.setStatusBits(0x0400, false);
    EXPECT_TRUE(OrxTest::waitFor([&] { return !a.isStopped(); }));
    // Under the mask 6Fh, the value 27h is the operation enabled state; the other bits of the word
    // are left out of the comparison.
    EXPECT_EQ(0x0027, a.readStatusWord().data() & 0x6F);

    // Atomic, as the handler may run on a receiving thread. It stores the code before it raises
    // the counter, so a test that has seen the count of 1 also reads the matching code.
    std::atomic<int> emergencies{0};
    std::atomic<unsigned int> code{0};
    a.emergencyOccurred().connect([&](const Zub::CEmcyMsg& message, Orx::IDeviceInterface* sender) {
        if (sender == &a) {
            code = message.emergencyErrorCode();
            ++emergencies;
        }
    });
    // 85h is the emergency identifier 80h plus node 5. The error code comes low byte first, so 10h
    // 43h reads as 4310h.
    ASSERT_EQ(0, bench.network.sendFromTwin(0x85, {0x10, 0x43, 0x08, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(OrxTest::waitFor([&] { return emergencies.load() == 1; }));
    EXPECT_EQ(0x4310u, code.load());
    // The axis goes while the drive stays: later emergencies reach nobody.
    axis.reset();
    ASSERT_EQ(0, bench.network.sendFromTwin(0x85, {0x10, 0x43, 0x08, 0, 0, 0, 0, 0}));
}

// With option code 2 the drive leaves the quick stop by itself and ends up disabled; with 6 it
// stays in the quick stop state. From either end stopQuickly has to bring it back to enabled
// before it returns.
TEST_F(AxisCANopenDS402Test, QuickStopLeavesTheAxisEnabledWithEitherKindOfOptionCode)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    for (std::int16_t optionCode : {2, 6}) {
        SCOPED_TRACE(optionCode);
        ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, optionCode));
        a.stopQuickly();
        EXPECT_TRUE(a.isEnabled());
        EXPECT_FALSE(a.isInFaultState());
    }
}

// A pump on the axis runs in profile velocity mode: after its quick stop
// it stands, whatever the option code, and the next moves start.
TEST_F(AxisCANopenDS402Test, QuickStopLeavesAVelocityMoveStoppedAndTheNextMovesStart)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    struct CCase
    {
        std::int16_t optionCode;
        // Differs between the passes, so the position reached in the first one cannot satisfy the
        // check in the second.
        double target;
    };
    for (const CCase& c : {CCase{2, 2.0}, CCase{6, 3.0}}) {
        SCOPED_TRACE(c.optionCode);
        a.moveWithVelocity(0.5);
        // The axis must be seen moving first; otherwise the stopped state checked after the quick
        // stop would prove nothing.
        ASSERT_TRUE(OrxTest::waitFor([&] { return !a.isStopped(); }));
        EXPECT_DOUBLE_EQ(0.5, a.actualVelocity());

        ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, c.optionCode));
        a.stopQuickly();
        EXPECT_TRUE(a.isEnabled());
        EXPECT_DOUBLE_EQ(0.0, a.actualVelocity()) << "the old velocity is not taken up again";
        EXPECT_TRUE(OrxTest::waitFor([&] { return a.isStopped(); }));

        a.moveWithVelocity(1.0);
        EXPECT_TRUE(OrxTest::waitFor([&] { return !a.isStopped(); }));
        EXPECT_DOUBLE_EQ(1.0, a.actualVelocity());
        a.moveToPos(c.target, 1.0);
        // The set-point may reach the drive after the call (see the
        // operation mode tests): the image can still show speed zero.
        EXPECT_TRUE(OrxTest::waitFor(
            [&] { return twin.value<std::int32_t>(0x6064, 0) == static_cast<int>(c.target * 1000); }));
        EXPECT_TRUE(OrxTest::waitFor([&] { return a.isTargetPosReached(); }));
    }
}

// Option code 2 leaves the drive disabled after the stop, so stopQuickly depends on its enable
// steps. With the status word unreadable they fail, and the caller gets the code of that read
// while the axis stays disabled.
TEST_F(AxisCANopenDS402Test, QuickStopThatCannotEnableTheDriveAgainThrows)
{
    Orx::CAxisCANopenDS402& a = makeAxis();
    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, 2));
    // The enable steps read the status word back by SDO.
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x6041; });
    try {
        a.stopQuickly();
        FAIL() << "the drive stayed disabled";
    } catch (const Orx::CDeviceAccessException& e) {
        EXPECT_EQ(1051u, e.getErrorCode()) << "the code of the refused read";
    }
    EXPECT_FALSE(a.isEnabled());
}

TEST_F(AxisCANopenDS402Test, SetPropertiesRefusesAMinimumAboveTheMaximum)
{
    axis = std::make_unique<Orx::CAxisCANopenDS402>(drive, "Axis402");
    boost::property_tree::ptree keys = axisKeys();
    keys.put("MinPosition", 10);
    keys.put("MaxPosition", 5);
    keys.put("PositionPolarity", -1);
    // Remembered before the attempt: the entry also holds a maximum of 5, and the check at the end
    // shows that it was not taken over, so the limits are compared before any is stored.
    const double maxBefore = axis->maxPosition();
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        axis->setProperties(keys);
        FAIL() << "min above max";
    } catch (const Orx::CConfigurationException& e) {
        EXPECT_STREQ("Axis402 caused exception: MinPosition > MaxPosition", e.what());
    }
    EXPECT_EQ(1, log.count("Exception CConfigurationException thrown: Axis402 caused exception: MinPosition > MaxPosition"));
    // Nothing of the entry was applied.
    EXPECT_DOUBLE_EQ(maxBefore, axis->maxPosition());
    // Equal limits are accepted, here 5 and 5, and the axis that refused the first entry can still
    // be configured.
    keys.put("MinPosition", 5);
    EXPECT_NO_THROW(axis->setProperties(keys));
}

// A drive whose supported modes lack profile position, profile velocity and
// homing: every operation that needs one is refused before anything is sent.
class AxisWithoutModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The supported modes, 6502h, are set before bringUp, so the drive object meets the
        // reduced list from the start.
        bench.twin().setValue<std::uint32_t>(0x6502, 0, CDs402TestDrive::MODES_VL);
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        axis = std::make_unique<Orx::CAxisCANopenDS402>(drive, "AxisNoModes");
        axis->setProperties(axisKeys());
        // Removes the traffic of start-up and configuration, so the closing check on the journal
        // covers just the refused calls.
        bench.twin().clearJournal();
    }

    ParloTest::CDriveBench<> bench;
    Zub::DS402::CDriveDevice* drive = nullptr;
    std::unique_ptr<Orx::CAxisCANopenDS402> axis;
};

// The text of the exception names the missing mode, which shows what each call depends on: target
// moves, ramps and even connectToDevice need profile position, and restorePositionCounter needs
// homing.
TEST_F(AxisWithoutModesTest, OperationsNeedingAMissingModeThrowNullPointerAndSendNothing)
{
    struct CCase
    {
        const char* text;
        std::function<void()> call;
    };
    Orx::CAxisCANopenDS402& a = *axis;
    const char* const pp = "Profile position mode not available yet or not initialized.";
    const char* const hm = "Homing mode not available yet or not initialized.";
    const std::vector<CCase> cases = {
        {pp, [&] { a.connectToDevice(); }},
        {pp, [&] { a.moveToPos(1.0, 1.0); }},
        {pp, [&] { a.setMotionParameter(Orx::IAxisInterface::MOTION_VELOCITY, 1.0); }},
        {pp, [&] { a.setMotionProfile(1.0, 1.0); }},
        {pp, [&] { a.startMotion(Orx::IAxisInterface::MOTION_TO_TARGET); }},
        {pp, [&] { a.isTargetPosReached(); }},
        {"Profile velocity mode not available yet or not initialized.", [&] { a.moveWithVelocity(1.0); }},
        {hm, [&] { a.restorePositionCounter(5); }},
        {hm, [&] { a.homingInterface()->findHome(35); }},
        {hm, [&] { a.homingInterface()->setHomingOffset(1.0); }},
        {hm, [&] { a.homingInterface()->isHomingAttained(); }},
    };
    for (const CCase& c : cases) {
        try {
            c.call();
            // Records the failure and goes on with the next case, where FAIL would leave the test
            // at the first one.
            ADD_FAILURE() << "no exception, expected " << c.text;
        } catch (const Orx::CNullPointerException& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
    // One look after the whole table is enough, as any single write would remain in the journal.
    // The indexes include the control word 6040h and the mode 6060h, so even an attempt to change
    // the mode would be noticed.
    EXPECT_TRUE(bench.twin().journal({0x6040, 0x6060, 0x607A, 0x6081, 0x6083, 0x6098, 0x607C}).empty());
}

} // namespace
