// The CiA 402 homing mode against the twin drive: homing runs, resetting
// and restoring the position counter, the default homing method.
#include "parlo/profiles/ds402/HomingMode.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Zub;
using namespace Zub::DS402;
using ParloTest::CDs402TestDrive;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Journal = std::vector<std::string>;

// Filter for the journal checks: control word, mode of operation, home offset and homing method.
// Accesses to other objects stay out of the compared lists.
const std::vector<unsigned short> HOMING_OBJECTS = {0x6040, 0x6060, 0x607C, 0x6098};

class HomingModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be in the drive before bringUp(), as the homing mode takes its default method
        // from 6098h during init. 17 shows up in the journals as 11h.
        twin.setValue<signed char>(0x6098, 0, 17);
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
        homing = drive->homingMode();
        ASSERT_NE(homing, nullptr);
        // With 6060h and 6061h both at 6 the mode counts as active, so a homing run writes neither
        // the halt 010Fh nor 6060h.
        twin.setValue<signed char>(0x6060, 0, 6);
        twin.setValue<signed char>(0x6061, 0, 6);
        // Enabling the drive sent control words too. Both records start empty here, so that 000Fh
        // from the enable is not taken for the one of a homing run.
        twin.clearJournal();
        bench.network.sent().clear();
    }

    // Milliseconds from the master's sending one control word to its
    // sending the next (in the RxPDO 205h).
    long long gapBetween(std::uint16_t first, std::uint16_t second)
    {
        long long a = -1;
        long long b = -1;
        for (const CCANMsg& frame : bench.network.sent().framesWithId(0x205)) {
            // The control word travels low byte first: 0F 00 gives 000Fh. Only the first frame
            // with each word counts.
            const unsigned int word = frame[0] | (frame[1] << 8);
            if (word == first && a < 0)
                a = frame.getTimestamp();
            if (word == second && b < 0)
                b = frame.getTimestamp();
        }
        return b - a;
    }

    ParloTest::CDriveBench<> bench;
    // Bound to bench, so it must stay declared after it: members are initialised in the order of
    // declaration.
    CDs402TestDrive& twin = bench.twin();
    CDriveDevice* drive = nullptr;
    CHomingMode* homing = nullptr;
};

} // namespace

TEST_F(HomingModeTest, InitTookTheDrivesMethodAsDefault)
{
    EXPECT_EQ(homing->defaultHomingMethod(), 17);
    homing->setDefaultHomingMethod(-3);
    EXPECT_EQ(homing->defaultHomingMethod(), -3);
}

TEST_F(HomingModeTest, ResetPositionHomesOnTheCurrentPosition)
{
    // A start value other than 0, so that the 0 below can only come from the homing.
    twin.setValue<int>(0x6064, 0, 4321);
    EXPECT_EQ(homing->resetPosition(), 0);
    // 23h is method 35, homing on the current position. 000Fh comes before 001Fh so that bit 4,
    // the homing start, has a rising edge.
    EXPECT_EQ(bench.journal(HOMING_OBJECTS, 3), (Journal{"W6098/00=23", "W6040/00=000F", "W6040/00=001F"}));
    EXPECT_GE(gapBetween(0x000F, 0x001F), 50);
    EXPECT_EQ(twin.value<int>(0x6064, 0), 0);
    bool attained = false;
    ASSERT_TRUE(bench.waitForImage());
    EXPECT_EQ(homing->isHomingAttained(attained), 0);
    EXPECT_TRUE(attained);
}

TEST_F(HomingModeTest, HomingRunsActivateTheModeFirst)
{
    // Only the mode display 6061h differs now. That alone makes findHome() halt and write 6060h
    // again.
    twin.setValue<signed char>(0x6061, 0, 1);
    ASSERT_TRUE(bench.waitForImage());
    EXPECT_EQ(homing->findHome(), 0);
    EXPECT_EQ(bench.journal(HOMING_OBJECTS, 4),
              (Journal{"W6040/00=010F", "W6060/00=06", "W6040/00=000F", "W6040/00=001F"}))
        << "the method already in the drive";

    twin.clearJournal();
    // The run above left the mode active, so no halt is expected, just the default method 17 (11h)
    // ahead of the start.
    EXPECT_EQ(homing->findHomeWithDefaultMethod(), 0);
    EXPECT_EQ(bench.journal(HOMING_OBJECTS, 3), (Journal{"W6098/00=11", "W6040/00=000F", "W6040/00=001F"}));
}

TEST_F(HomingModeTest, RestoreActualPositionKeepsTheDrivesMethodAndOffset)
{
    twin.setValue<int>(0x607C, 0, 7);
    twin.setValue<int>(0x6064, 0, -50);
    EXPECT_EQ(homing->restoreActualPosition(1000), 0);
    // Both values are read first so that they can be put back. The offset is the negated position:
    // -1000 is FFFFFC18h, and homing on the spot then makes the counter 1000.
    EXPECT_EQ(bench.journal(HOMING_OBJECTS, 8),
              (Journal{"R6098/00", "R607C/00", "W6098/00=23", "W607C/00=FFFFFC18", "W6040/00=000F", "W6040/00=001F", "W6098/00=11",
                       "W607C/00=00000007"}));
    EXPECT_EQ(twin.value<int>(0x6064, 0), 1000) << "the counter shows the position";
    EXPECT_EQ(twin.value<signed char>(0x6098, 0), 17);
    EXPECT_EQ(twin.value<int>(0x607C, 0), 7);
}

TEST_F(HomingModeTest, RestoreActualPositionOnAFaultyDriveWritesNothing)
{
    ASSERT_TRUE(bench.setState(CDs402TestDrive::FAULT));
    twin.clearJournal();
    EXPECT_EQ(homing->restoreActualPosition(1000), -517);
    // The journal holds reads as well, so the fault is noticed before even the method and offset
    // are fetched.
    EXPECT_TRUE(twin.journal(HOMING_OBJECTS).empty());
}

TEST_F(HomingModeTest, ANewHomingModeUsesMethod1UntilInit)
{
    CHomingMode fresh(drive);
    EXPECT_EQ(fresh.typeId(), 6);
    EXPECT_EQ(fresh.defaultHomingMethod(), 1);
    EXPECT_EQ(fresh.findHomeWithDefaultMethod(), 0);
    EXPECT_EQ(bench.journal({0x6098}, 1), Journal{"W6098/00=01"});
    // The run above replaced the drive's 17 by 1, and init() reads that back.
    EXPECT_EQ(fresh.init(), 0);
    EXPECT_EQ(fresh.defaultHomingMethod(), 1) << "the drive holds 1 now";
}

TEST_F(HomingModeTest, SpeedsAndOffset)
{
    EXPECT_EQ(homing->writeSwitchSearchSpeed(1000), 0);
    EXPECT_EQ(homing->writeZeroSearchSpeed(100), 0);
    EXPECT_EQ(homing->writeHomeOffset(-25), 0);
    EXPECT_EQ(homing->writeHomingMethod(-1), 0);
    // Negative values keep the width of their object: -25 is FFFFFFE7h in 32 bits, -1 is FFh in 8.
    EXPECT_EQ(bench.journal({0x6099, 0x607C, 0x6098}, 4),
              (Journal{"W6099/01=000003E8", "W6099/02=00000064", "W607C/00=FFFFFFE7", "W6098/00=FF"}));
    unsigned int speed = 0;
    int offset = 0;
    signed char method = 0;
    EXPECT_EQ(homing->readSwitchSearchSpeed(speed), 0);
    EXPECT_EQ(speed, 1000u);
    EXPECT_EQ(homing->readHomeOffset(offset), 0);
    EXPECT_EQ(offset, -25);
    EXPECT_EQ(homing->readHomingMethod(method), 0);
    EXPECT_EQ(method, -1);
}
