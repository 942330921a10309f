// The Nanotec SMC drive against the twin drive: encoder and limits read at
// set-up, limited and counter-resetting profile position moves, the
// velocity mode, quick stops, and the actual values the SMC does not have.
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/driver/ds402/SmcProfilePositionMode.h"
#include "parlo/driver/ds402/SmcVelocityMode.h"
#include "parlo/profiles/ds402/HomingMode.h"
#include "parlo/profiles/ds402/EmcyErrCode.h"
#include "parlo/device/DeviceEvent.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/parlo/profiles/ds402/QuickStopCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>

using namespace Zub;
using Zub::Nanotec::CSmcDrive;
using ParloTest::CDs402TestDrive;

namespace {

using Journal = std::vector<std::string>;
// Control word, operation mode, homing method and target position. Filtering the journal by these
// leaves the steps of a move in their order, without the velocity writes and the reads in between.
const std::vector<unsigned short> SMC_MOVE_OBJECTS = {0x6040, 0x6060, 0x6098, 0x607A};

// An SMC with limits 0 and 100000, its node pre-operational so that every
// value goes by SDO, in the order the drive writes it.
class SmcDriveTest : public ::testing::Test
{
protected:
    // Sets the twin's values before a drive is brought up, since the encoder and the limits are
    // read at set-up. With 4 in 608Fh sub 1 the drive counts as having an encoder, with 1 it does
    // not. Mode 1 in both 6060h and 6061h means that profile position is already active, which is
    // why the plain moves show no write to 6060h.
    void SetUp() override
    {
        twin.setValue<unsigned int>(0x608F, 1, 4);
        twin.setValue<int>(0x607D, 1, 0);
        twin.setValue<int>(0x607D, 2, 100000);
        twin.setValue<signed char>(0x6060, 0, 1);
        twin.setValue<signed char>(0x6061, 0, 1);
        twin.setState(CDs402TestDrive::OPERATION_ENABLED);
    }
    CSmcDrive& bringUp(bool operational = false)
    {
        CSmcDrive& drive = bench.bringUp({{0x6041, 0}}, {{0x6040, 0}}, operational);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The caller goes on even when the bench is not ready.
        EXPECT_TRUE(bench.ready());
        return drive;
    }

    ParloTest::CDriveBench<CSmcDrive> bench;
    CDs402TestDrive& twin = bench.twin();
};

} // namespace

TEST_F(SmcDriveTest, EncoderAndLimitsAreReadAtSetUp)
{
    // The drive is added but the network not joined yet, so the values checked next are the
    // defaults. The limits then span the whole int range and exclude no target.
    CSmcDrive& drive = bench.addDrive();
    EXPECT_FALSE(drive.hasEncoder());
    EXPECT_EQ(drive.softwarePositionLimitMin(), INT_MIN);
    EXPECT_EQ(drive.softwarePositionLimitMax(), INT_MAX);
    // Its own modes are there from construction.
    EXPECT_NE(dynamic_cast<Nanotec::CSmcProfilePositionMode*>(drive.profilePositionMode()), nullptr);
    EXPECT_NE(dynamic_cast<Nanotec::CSmcVelocityMode*>(drive.velocityMode()), nullptr);
    EXPECT_NE(drive.homingMode(), nullptr);
    EXPECT_EQ(drive.profileVelocityMode(), nullptr);

    ASSERT_EQ(bench.network.join(), 0);
    EXPECT_TRUE(drive.hasEncoder());
    EXPECT_EQ(drive.softwarePositionLimitMin(), 0);
    EXPECT_EQ(drive.softwarePositionLimitMax(), 100000);
    EXPECT_NE(drive.profileVelocityMode(), nullptr) << "added from 6502h";
    // The set-up adds modes from 6502h but must not put a standard profile position mode in place
    // of the SMC's own.
    EXPECT_NE(dynamic_cast<Nanotec::CSmcProfilePositionMode*>(drive.profilePositionMode()), nullptr);
    EXPECT_STREQ(drive.getEmcyErrMsg(0x7121), DS402::EmcyErrCode::toString(0x7121));
}

TEST_F(SmcDriveTest, RelativeMoveBeyondTheLimitResetsTheCounterAndMovesFromZero)
{
    CSmcDrive& drive = bringUp();
    // 99000 + 5000 = 104000 lies beyond the upper limit of 100000, which is what leads to the
    // counter reset.
    twin.setValue<int>(0x6064, 0, 99000);
    twin.clearJournal();

    EXPECT_EQ(drive.profilePositionMode()->moveToPos(5000, 300, true, true), 0);
    // 010Fh is the enabled control word 000Fh with the halt bit 8. In 001Fh bit 4 starts the
    // homing. 003Fh sets bit 4 for the new set-point and bit 5 for changing immediately, and 002Fh
    // takes bit 4 back. 23h is 35 and 1388h is 5000.
    EXPECT_EQ(twin.journal(SMC_MOVE_OBJECTS),
              (Journal{// halt, then homing method 35 on the current position
                       "W6040/00=010F", "W6040/00=010F", "W6060/00=06", "W6098/00=23",
                       "W6040/00=000F", "W6040/00=001F",
                       // the counter reads 0: an absolute move to the distance
                       "W6040/00=010F", "W6060/00=01", "W6040/00=000F", "W607A/00=00001388",
                       "W6040/00=003F", "W6040/00=002F"}));
    // 5000 and not 104000, as the move counts from the counter's new zero.
    EXPECT_EQ(twin.value<int>(0x6064, 0), 5000);
}

TEST_F(SmcDriveTest, MovesWithinTheLimits)
{
    CSmcDrive& drive = bringUp();
    struct CCase
    {
        int actual;
        int target;
        bool relative;
        bool changeImmediately;
        Journal journal;
        int actualAfter;
    };
    // In the control words bit 4 announces the set-point, bit 5 means change immediately and bit 6
    // relative: 000Fh becomes 005Fh for a relative move and 003Fh for an immediate one. In the
    // last case 1000 + 5000 = 6000, or 1770h, is sent as an absolute target, so bit 6 stays clear.
    const CCase cases[] = {
        // Not both relative and immediate: the standard move, whatever the
        // actual position; the distance itself lies within the limits.
        {99000, 5000, true, false, {"W607A/00=00001388", "W6040/00=005F", "W6040/00=004F"}, 104000},
        {99000, 5000, false, true, {"W607A/00=00001388", "W6040/00=003F", "W6040/00=002F"}, 5000},
        // Relative and immediate within the limits: absolute to actual + distance.
        {1000, 5000, true, true, {"W607A/00=00001770", "W6040/00=003F", "W6040/00=002F"}, 6000},
    };
    for (const CCase& c : cases) {
        twin.setValue<int>(0x6064, 0, c.actual);
        twin.clearJournal();
        EXPECT_EQ(drive.profilePositionMode()->moveToPos(c.target, 300, c.relative, c.changeImmediately), 0);
        EXPECT_EQ(twin.journal(SMC_MOVE_OBJECTS), c.journal)
            << c.target << " " << c.relative << c.changeImmediately;
        EXPECT_EQ(twin.value<int>(0x6064, 0), c.actualAfter);
    }
}

TEST_F(SmcDriveTest, TargetsOutsideTheLimitsAreRefusedUnsent)
{
    CSmcDrive& drive = bringUp();
    // From here a move by -5 would end at 49995, well within the limits. It is refused because -5
    // itself is below the lower limit of 0.
    twin.setValue<int>(0x6064, 0, 50000);
    twin.clearJournal();
    // The distance of a relative move is compared itself.
    EXPECT_EQ(drive.profilePositionMode()->moveToPos(-5, 300, true, true), -513);
    // One past the upper limit, and in the next call one below the lower, so both ends are tested
    // at their edge.
    EXPECT_EQ(drive.profilePositionMode()->moveToPos(100001, 300, false, false), -513);
    EXPECT_EQ(drive.profilePositionMode()->moveToPos(-1, 300, false, true), -513);
    EXPECT_TRUE(twin.journal().empty());
}

TEST_F(SmcDriveTest, CounterThatReadsZeroOnlyAtTheLastPollIsNotReset)
{
    CSmcDrive& drive = bringUp();
    // The homing leaves the counter where it is; the test zeroes it before
    // the hundredth poll (the 101st read, counting the first one) is served.
    twin.setValue<int>(0x6064, 0, 99000);
    twin.setValue<int>(0x607C, 0, -99000);
    std::atomic<int> reads{0};
    // The value is changed inside the hook, before the read is answered, so the 101st read already
    // gets 0. Returning true lets every read go ahead.
    twin.setReadHook([&](unsigned short index, unsigned char) {
        if (index == 0x6064 && ++reads == 101)
            twin.setValue<int>(0x6064, 0, 0);
        return true;
    });
    twin.clearJournal();

    EXPECT_EQ(drive.profilePositionMode()->moveToPos(5000, 300, true, true), -1608);
    // The count pins the length of the polling. A longer or shorter wait in the mode fails here,
    // even if the error code stayed the same.
    EXPECT_EQ(reads.load(), 101) << "one read before the reset, 100 polls after it";
    EXPECT_TRUE(twin.journal({0x607A}).empty()) << "no move after a failed reset";
}

TEST_F(SmcDriveTest, WithoutEncoderTheDemandValuesStandIn)
{
    twin.setValue<unsigned int>(0x608F, 1, 1);
    // The drive goes operational with 6062h in a TxPDO, so a new demand position arrives as
    // process data and can raise an event.
    CSmcDrive& drive = bench.bringUp({{0x6041, 0}, {0x6062, 0}}, {{0x6040, 0}}, true);
    ASSERT_TRUE(bench.ready() && bench.operationalReached);
    EXPECT_FALSE(drive.hasEncoder());
    // Each actual value differs from its demand value, 999 against 1234 and 55 against -7, so
    // reading the wrong object shows at once.
    twin.setValue<int>(0x6064, 0, 999);
    twin.setValue<short>(0x6044, 0, 55);
    twin.setValue<short>(0x6043, 0, -7);
    // Earlier events must go first, or the wait below could be met by one from the set-up.
    bench.events.clear();
    twin.setValue<int>(0x6062, 0, 1234);
    EXPECT_TRUE(bench.events.waitFor(EVENT_ACTUAL_POSITION_CHANGED)) << "6062h changes are position changes";

    int value = 0;
    EXPECT_EQ(drive.readActualPosition(value), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(drive.velocityMode()->readActualVelocity(value), 0);
    EXPECT_EQ(value, -7);
}

TEST_F(SmcDriveTest, WithEncoderTheActualValuesCount)
{
    CSmcDrive& drive = bringUp();
    // The counterpart of the test above: SetUp left the encoder value at 4, so 6064h and 6044h are
    // read although 6062h holds something else.
    twin.setValue<int>(0x6064, 0, 999);
    twin.setValue<int>(0x6062, 0, 1234);
    twin.setValue<short>(0x6044, 0, 55);
    int value = 0;
    EXPECT_EQ(drive.readActualPosition(value), 0);
    EXPECT_EQ(value, 999);
    EXPECT_EQ(drive.velocityMode()->readActualVelocity(value), 0);
    EXPECT_EQ(value, 55);
}

TEST_F(SmcDriveTest, VelocityMoveHaltsOnlyWhenTheModeIsNotActive)
{
    CSmcDrive& drive = bringUp();
    twin.clearJournal();
    EXPECT_EQ(drive.velocityMode()->moveWithVelocity(100), 0);
    // The twin is in mode 1, so the drive is halted, switched to mode 2 and halted again before
    // the target is written. 000Fh then drops the halt bit and the motor starts with the new
    // velocity, 0064h or 100.
    EXPECT_EQ(twin.journal({0x6040, 0x6060, 0x6042}),
              (Journal{"W6040/00=010F", "W6060/00=02", "W6040/00=010F", "W6042/00=0064", "W6040/00=000F"}));

    twin.clearJournal();
    EXPECT_EQ(drive.velocityMode()->moveWithVelocity(-100), 0);
    // Mode 2 is active now, so the new target goes out while the motor runs. -100 as a 16-bit
    // value is FF9Ch.
    EXPECT_EQ(twin.journal({0x6040, 0x6060, 0x6042}), (Journal{"W6042/00=FF9C", "W6040/00=000F"}));
}

TEST_F(SmcDriveTest, QuickStopEndsInOperationEnabledWithEitherKindOfOptionCode)
{
    CSmcDrive& drive = bringUp();
    // After a quick stop, option code 2 leads to switch on disabled while 6 stays in quick stop
    // active. The way back to operation enabled differs, so both are run.
    for (std::int16_t optionCode : {2, 6})
        ParloTest::expectQuickStopEndsInOperationEnabled(twin, *drive.velocityMode(), optionCode);
}

TEST_F(SmcDriveTest, VelocityAndCurrentAreNotSupported)
{
    CSmcDrive& drive = bringUp();
    twin.clearJournal();
    ParloTest::CDiagCapture diag;
    // Starting at -1 shows that the calls really write the 0. They also return success, so a
    // caller learns of the missing register from the diagnostic message alone.
    int velocity = -1;
    short current = -1;
    EXPECT_EQ(drive.readActualVelocity(velocity), 0);
    EXPECT_EQ(velocity, 0);
    EXPECT_EQ(drive.readActualCurrent(current), 0);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(diag.count("Actual velocity requested for Node 5, logical device 0but register is not supported."), 1);
    EXPECT_EQ(diag.count("Actual current requested for Node 5, logical device 0but register is not supported."), 1);
    EXPECT_TRUE(twin.journal().empty()) << "nothing asked of the drive";
}

TEST(SmcBitRateTest, CodesOfTheKnownRates)
{
    const std::pair<eBaudRate, unsigned short> known[] = {{BAUDRATE_20K, 130},  {BAUDRATE_50K, 131},
                                                          {BAUDRATE_125K, 132}, {BAUDRATE_250K, 133},
                                                          {BAUDRATE_500K, 134}, {BAUDRATE_1000K, 135}};
    for (const auto& rate : known) {
        // ok starts as the opposite of what is expected, here and in the loop below, so a function
        // that did not set it would be caught.
        bool ok = false;
        EXPECT_EQ(CSmcDrive::toSmcDriveCANBitrate(rate.first, &ok), rate.second);
        EXPECT_TRUE(ok);
    }
    // For these rates the return value is 9 and only ok tells that it is no valid code, so a
    // caller should look at ok before using the number.
    for (eBaudRate rate : {BAUDRATE_10K, BAUDRATE_100K, BAUDRATE_800K, BAUDRATE_AUTO}) {
        bool ok = true;
        EXPECT_EQ(CSmcDrive::toSmcDriveCANBitrate(rate, &ok), 9);
        EXPECT_FALSE(ok);
    }
    // The flag is optional: a null pointer must be accepted and the code returned as usual.
    EXPECT_EQ(CSmcDrive::toSmcDriveCANBitrate(BAUDRATE_250K, nullptr), 133);
}
