// The CiA 402 operation modes against the twin drive, enabled and
// operational with the status word in its TxPDO and the control word in its
// RxPDO: mode activation, the profile position handshake, quick stop, the
// velocity modes and the device-access lock around a move.
#include "parlo/device/NmtState.h"
#include "parlo/profiles/ds402/ProfilePositionMode.h"
#include "parlo/profiles/ds402/ProfileVelocityMode.h"
#include "parlo/profiles/ds402/VelocityMode.h"
#include "parlo/slave/NmtSlave.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/EventThreadHold.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/parlo/profiles/ds402/QuickStopCheck.h"
#include "zub/PollingTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>

using namespace Zub;
using namespace Zub::DS402;
using ParloTest::CDs402TestDrive;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Journal = std::vector<std::string>;
// The 1000 ms deadline of the waits counts whole milliseconds of the
// process clock, so it may pass up to 1 ms early in real time.
constexpr milliseconds WAIT_DEADLINE(999);

const std::vector<unsigned short> MOVE_OBJECTS = {0x6040, 0x6060, 0x607A, 0x6081};

class OperationModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        twin.setSupportedModes(CDs402TestDrive::MODES_PP | CDs402TestDrive::MODES_VL | CDs402TestDrive::MODES_PV
                               | CDs402TestDrive::MODES_HM);
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
        ASSERT_NE(drive->profilePositionMode(), nullptr);
        ASSERT_NE(drive->profileVelocityMode(), nullptr);
        ASSERT_NE(drive->velocityMode(), nullptr);
    }

    // The drive in that mode already, as far as 6060h and 6061h tell.
    void setActiveMode(signed char mode)
    {
        twin.setValue<signed char>(0x6060, 0, mode);
        twin.setValue<signed char>(0x6061, 0, mode);
    }

    // Once the master's image shows the twin in that state.
    bool imageShows(CDs402TestDrive::eState state)
    {
        return OrxTest::waitFor([&] {
            CStatusWord statusWord;
            return drive->readStatusWord(statusWord, TRANSFER_MODE_PROCESS_IMAGE) == 0
                && (statusWord.data() & 0x6F) == state;
        });
    }

    // The twin stops answering, as a drive that was unplugged or that
    // another master stopped: no status PDO comes and no SDO is answered,
    // while this master still takes the node for operational and its image
    // keeps the last status word the drive sent. No answer can come late
    // from it, so the master's transfers to it time out after
    // SILENT_SDO_TIMEOUT rather than the network's generous time-out.
    bool stopAnswering()
    {
        if (!bench.waitForImage())
            return false;
        bench.network.network().sendFromMaster(0x000, {0x02, ParloTest::CDriveBench<>::NODE});
        if (!OrxTest::waitFor([&] { return twin.getNmtState() == CNmtSlave::STOPPED; }))
            return false;
        bench.network.device().setSdoTransferTimeout(static_cast<unsigned int>(SILENT_SDO_TIMEOUT.count()));
        return bench.network.device().getNodeState() == NMT_STATE_OPERATIONAL;
    }

    // When the master sent its reads of the status word by SDO, on the
    // process clock.
    std::vector<std::uint64_t> statusWordUploadsSent()
    {
        std::vector<std::uint64_t> sentAt;
        for (const CCANMsg& frame : bench.network.sent().framesWithId(0x600u + ParloTest::CDriveBench<>::NODE))
            if (frame[0] == 0x40 && frame[1] == 0x41 && frame[2] == 0x60 && frame[3] == 0x00)
                sentAt.push_back(frame.getTimestamp());
        return sentAt;
    }

    static constexpr milliseconds SILENT_SDO_TIMEOUT{1000};

    // The mode's own moving test, once the master's image agrees.
    bool movingBecomes(COperationMode& mode, bool expected)
    {
        return OrxTest::waitFor([&] {
            bool moving = !expected;
            return mode.isMoving(moving) == 0 && moving == expected;
        });
    }

    ParloTest::CDriveBench<> bench;
    CDs402TestDrive& twin = bench.twin();
    CDriveDevice* drive = nullptr;
};

struct CMoveCase
{
    const char* name;
    int target;
    unsigned int velocity;
    bool relative;
    bool changeImmediately;
    bool acknowledgeStillSet;
    signed char activeMode;
    Journal journal;
    int actualAfter;
};

class MoveToPosTest : public OperationModeTest, public ::testing::WithParamInterface<CMoveCase>
{
};

} // namespace

TEST_P(MoveToPosTest, WritesTheSetPointAndCompletesTheHandshake)
{
    const CMoveCase& c = GetParam();
    setActiveMode(c.activeMode);
    twin.setValue<int>(0x6064, 0, 500);
    if (c.acknowledgeStillSet)
        twin.setStatusBits(0x1000, true);
    ASSERT_TRUE(bench.waitForImage());
    twin.clearJournal();

    EXPECT_EQ(drive->profilePositionMode()->moveToPos(c.target, c.velocity, c.relative, c.changeImmediately), 0);
    EXPECT_EQ(bench.journal(MOVE_OBJECTS, c.journal.size()), c.journal);
    EXPECT_EQ(twin.value<int>(0x6064, 0), c.actualAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveToPosTest,
    ::testing::Values(
        CMoveCase{"Absolute", 1000, 500, false, false, false, 1,
                  {"W607A/00=000003E8", "W6081/00=000001F4", "W6040/00=001F", "W6040/00=000F"}, 1000},
        CMoveCase{"RelativeImmediately", -200, 100, true, true, false, 1,
                  {"W607A/00=FFFFFF38", "W6081/00=00000064", "W6040/00=007F", "W6040/00=006F"}, 300},
        CMoveCase{"VelocityZeroOnlyHalts", 1000, 0, false, false, false, 1, {"W6040/00=010F"}, 500},
        CMoveCase{"AcknowledgeStillSetIsTakenBackFirst", 1000, 500, false, true, true, 1,
                  {"W6040/00=000F", "W607A/00=000003E8", "W6081/00=000001F4", "W6040/00=003F", "W6040/00=002F"},
                  1000},
        CMoveCase{"ModeNotActiveHaltsAndActivates", 1000, 500, false, false, false, 3,
                  {"W6040/00=010F", "W6060/00=01", "W607A/00=000003E8", "W6081/00=000001F4", "W6040/00=001F",
                   "W6040/00=000F"},
                  1000}),
    [](const ::testing::TestParamInfo<CMoveCase>& info) { return std::string(info.param.name); });

TEST_F(OperationModeTest, ModeThatIsNeverDisplayedGivesMinus1601)
{
    twin.setModeDisplayFollows(false);
    setActiveMode(3);
    ASSERT_TRUE(bench.waitForImage());
    twin.clearJournal();

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(drive->profilePositionMode()->moveToPos(1000, 500, false, false), -1601);
    EXPECT_GE(Clock::now() - start, WAIT_DEADLINE);
    EXPECT_EQ(bench.journal(MOVE_OBJECTS, 2), (Journal{"W6040/00=010F", "W6060/00=01"})) << "no set-point sent";
}

TEST_F(OperationModeTest, UnacknowledgedSetPointGivesMinus1602AndTakesBit4Back)
{
    twin.setAcknowledgeSetPoints(false);
    setActiveMode(1);
    ASSERT_TRUE(bench.waitForImage());
    twin.clearJournal();
    ParloTest::CDiagCapture diag;

    const Clock::time_point start = Clock::now();
    EXPECT_EQ(drive->profilePositionMode()->moveToPos(1000, 500, false, false), -1602);
    EXPECT_GE(Clock::now() - start, WAIT_DEADLINE) << "not before the deadline";
    // The polls read the image; the drive itself is asked once at the end,
    // and the new set-point bit goes back to 0 after it.
    EXPECT_EQ(bench.journal({0x6040, 0x6041}, 3), (Journal{"W6040/00=001F", "R6041/00", "W6040/00=000F"}));
    EXPECT_EQ(diag.countContaining("2nd wait for status word bit set failed. Bitmask: 0x1000, status word: 0x"), 1);

    // So the next move has its rising edge.
    twin.setAcknowledgeSetPoints(true);
    twin.clearJournal();
    EXPECT_EQ(drive->profilePositionMode()->moveToPos(2000, 500, false, false), 0);
    EXPECT_EQ(bench.journal({0x6040}, 2), (Journal{"W6040/00=001F", "W6040/00=000F"}));
    EXPECT_EQ(twin.value<int>(0x6064, 0), 2000);
}

TEST_F(OperationModeTest, MoveHoldsTheDeviceLockThroughItsWaits)
{
    twin.setAcknowledgeSetPoints(false);
    setActiveMode(1);
    ASSERT_TRUE(bench.waitForImage());
    CProfilePositionMode* mode = drive->profilePositionMode();

    std::atomic<int> moveResult{1};
    std::thread mover([&] { moveResult = mode->moveToPos(1000, 500, false, false); });
    ASSERT_TRUE(OrxTest::waitFor([&] {
        const std::vector<std::uint16_t> words = twin.controlWords();
        return !words.empty() && words.back() == 0x001F;
    }));
    // The move waits for the acknowledge; a write that needs the lock waits
    // for the move.
    std::atomic<bool> written{false};
    std::thread writer([&] {
        mode->writeTargetPosition(777, TRANSMIT_IMMEDIATELY);
        written = true;
    });
    EXPECT_FALSE(OrxTest::waitFor([&] { return written.load(); }, milliseconds(200)));
    twin.acknowledgeSetPoint();
    mover.join();
    writer.join();
    EXPECT_EQ(moveResult.load(), 0);
    const Journal journal = twin.journal({0x6040, 0x607A});
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal.back(), "W607A/00=00000309") << "the write came after the move";
    EXPECT_EQ(journal[journal.size() - 2], "W6040/00=000F");
}

TEST_F(OperationModeTest, StartMoveSendsThePreparedSetPoint)
{
    setActiveMode(1);
    CProfilePositionMode* mode = drive->profilePositionMode();
    EXPECT_EQ(mode->writeTargetPosition(700, TRANSMIT_LATER), 0);
    EXPECT_EQ(mode->writeProfileVelocity(50, TRANSMIT_LATER), 0);
    twin.setStatusBits(0x1000, true);
    ASSERT_TRUE(bench.waitForImage());
    twin.clearJournal();

    EXPECT_EQ(mode->startMove(false, true), 0);
    EXPECT_EQ(bench.journal(MOVE_OBJECTS, 3), (Journal{"W6040/00=000F", "W6040/00=003F", "W6040/00=002F"}));
    EXPECT_EQ(twin.value<int>(0x6064, 0), 700);
    EXPECT_EQ(mode->readTargetReachedFlag(), 1);
    ASSERT_TRUE(bench.waitForImage());
    EXPECT_EQ(mode->readSetPointAcknowledge(), 0);
    EXPECT_EQ(mode->waitForSetPointAcknowlegeCleared(1000), 0);
    EXPECT_EQ(mode->waitForTargetReachedFlagSet(1000), 0);
}

TEST_F(OperationModeTest, ProfiledMotionValuesGoIntoTheDrive)
{
    CProfilePositionMode* mode = drive->profilePositionMode();
    twin.clearJournal();
    EXPECT_EQ(mode->writeAcceleration(1000), 0);
    EXPECT_EQ(mode->writeDeceleration(2000), 0);
    EXPECT_EQ(mode->writeMotionProfileType(-1), 0);
    EXPECT_EQ(bench.journal({0x6083, 0x6084, 0x6086}, 3), (Journal{"W6083/00=000003E8", "W6084/00=000007D0", "W6086/00=FFFF"}));
    unsigned int value = 0;
    EXPECT_EQ(mode->readAcceleration(value), 0);
    EXPECT_EQ(value, 1000u);
    EXPECT_EQ(mode->readDeceleration(value), 0);
    EXPECT_EQ(value, 2000u);
}

namespace {

class QuickStopTest : public OperationModeTest, public ::testing::WithParamInterface<std::int16_t>
{
};

// The status words of the twin's TxPDO that the bus carried, in order.
std::vector<std::uint16_t> statusWordsOnTheBus(ParloTest::CDriveBench<>& bench)
{
    std::vector<std::uint16_t> out;
    for (const CCANMsg& frame : bench.network.received().framesWithId(0x180u + bench.NODE))
        out.push_back(static_cast<std::uint16_t>(frame[0] | frame[1] << 8));
    return out;
}

bool isState(std::uint16_t statusWord, CDs402TestDrive::eState state)
{
    return (statusWord & 0x6F) == state;
}

} // namespace

// Option codes 1 to 4 (2 is the profile's default) end a quick stop in
// switch on disabled, where 000Fh is no valid command; 5 to 8 stay in quick
// stop active until it. Either way the drive is to end in operation enabled.
TEST_P(QuickStopTest, WaitsForTheQuickStopStateAndEndsInOperationEnabled)
{
    const std::int16_t optionCode = GetParam();
    setActiveMode(1);
    bench.network.received().clear();
    ParloTest::expectQuickStopEndsInOperationEnabled(twin, *drive->profilePositionMode(), optionCode);

    // The recording controller reads the bus on its own thread and may still
    // be behind the drive's.
    const auto sawQuickStopThen = [&](CDs402TestDrive::eState next) {
        const std::vector<std::uint16_t> seen = statusWordsOnTheBus(bench);
        const auto inQuickStop = [](std::uint16_t word) { return isState(word, CDs402TestDrive::QUICK_STOP_ACTIVE); };
        const auto quickStop = std::find_if(seen.begin(), seen.end(), inQuickStop);
        const auto after = std::find_if_not(quickStop, seen.end(), inQuickStop);
        return quickStop != seen.end() && after != seen.end() && isState(*after, next);
    };
    const bool staysInQuickStop = optionCode >= 5;
    EXPECT_TRUE(OrxTest::waitFor([&] {
        return sawQuickStopThen(staysInQuickStop ? CDs402TestDrive::OPERATION_ENABLED
                                                 : CDs402TestDrive::SWITCH_ON_DISABLED);
    })) << "the drive itself leaves quick stop active only with option codes 1 to 4; on the bus: "
        << ::testing::PrintToString(statusWordsOnTheBus(bench)) << ", the twin took "
        << ::testing::PrintToString(twin.journal());
}

INSTANTIATE_TEST_SUITE_P(OptionCodes, QuickStopTest, ::testing::Range<std::int16_t>(1, 9),
                         [](const ::testing::TestParamInfo<std::int16_t>& info) {
                             return "Code" + std::to_string(info.param);
                         });

TEST_F(OperationModeTest, QuickStopEnablesAlsoWhenTheStateNeverShows)
{
    // Option code 0 disables the drive function at once.
    twin.setValue<std::int16_t>(0x605A, 0, 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(drive->profilePositionMode()->stopQuickly(), 0);
    EXPECT_GE(Clock::now() - start, WAIT_DEADLINE);
    EXPECT_EQ(bench.controlWords(5), ParloTest::quickStopControlWords(0));
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
}

// A drive that was not enabled is not enabled by a quick stop: 010Fh is
// written all the same, and the result of that write returned.
TEST_F(OperationModeTest, QuickStopLeavesADriveThatWasNotEnabledDisabled)
{
    for (CDs402TestDrive::eState before : {CDs402TestDrive::SWITCH_ON_DISABLED, CDs402TestDrive::SWITCHED_ON}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(bench.setState(before));
        twin.clearJournal();
        EXPECT_EQ(drive->profilePositionMode()->stopQuickly(), 0);
        EXPECT_EQ(bench.controlWords(2), (std::vector<std::uint16_t>{0x0002, 0x010F}));
        EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::SWITCH_ON_DISABLED);
    }
}

// The drive went on to switch on disabled, and the enable sequence that is
// to bring it back fails: the call reports it.
TEST_F(OperationModeTest, QuickStopReportsAnEnableThatFails)
{
    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, 2));
    // The enable steps read the status word back by SDO.
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x6041; });
    EXPECT_EQ(drive->profilePositionMode()->stopQuickly(), -1051) << "the code of the refused read";
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::SWITCH_ON_DISABLED);
}

TEST_F(OperationModeTest, QuickStopReportsADriveThatFaultsOnItsRamp)
{
    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, 2));
    // A ramp that outlasts the call's waits: the fault ends it.
    twin.setQuickStopRamp(std::chrono::seconds(30));
    std::atomic<int> result{1};
    std::thread stopping([&] { result = drive->profilePositionMode()->stopQuickly(); });
    EXPECT_TRUE(OrxTest::waitFor([&] { return (twin.statusWord() & 0x6F) == CDs402TestDrive::QUICK_STOP_ACTIVE; }));
    twin.forceFault();
    stopping.join();
    EXPECT_EQ(result, -1604);
}

// A ramp that outlasts the 1000 ms the call waits for the drive to leave
// quick stop active: the call gives -1602 and leaves the drive in quick stop
// active, to end its ramp by itself. The wait began after the quick stop
// left, as the drive had to show it first, so the last look at the drive
// that ends the wait comes no sooner than the wait after that frame; a
// stall can only make it later.
TEST_F(OperationModeTest, QuickStopWhoseRampOutlastsTheWaitGivesMinus1602)
{
    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, 2));
    twin.setQuickStopRamp(std::chrono::seconds(30));
    bench.network.sent().clear();
    EXPECT_EQ(drive->profilePositionMode()->stopQuickly(), -1602);
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::QUICK_STOP_ACTIVE);
    EXPECT_EQ(bench.controlWords(2), (std::vector<std::uint16_t>{0x0002, 0x010F}));
    std::vector<std::uint64_t> quickStopsSent;
    for (const CCANMsg& frame : bench.network.sent().framesWithId(0x200u + ParloTest::CDriveBench<>::NODE))
        if (frame[0] == 0x02 && frame[1] == 0x00)
            quickStopsSent.push_back(frame.getTimestamp());
    const std::vector<std::uint64_t> looks = statusWordUploadsSent();
    ASSERT_EQ(quickStopsSent.size(), 1u) << "the quick stop by RxPDO";
    ASSERT_EQ(looks.size(), 1u) << "one last look at the drive, at the end of the wait";
    EXPECT_GE(looks.front(), quickStopsSent.front() + WAIT_DEADLINE.count()) << "the wait gave up early";
}

// The status PDOs reach the master's image late ("CAN Event" held up, as
// on a loaded machine): the drive showed quick stop active, and left it,
// long before the waits ended. The drive itself, asked at the end, has the
// last word.
TEST_F(OperationModeTest, QuickStopWaitsAskTheDriveWhenTheImageLags)
{
    Zub::CCANopenBus& master = bench.network.network().master();
    {
        ParloTest::CEventThreadHold hold(master);
        // A ramp that the test ends.
        twin.setQuickStopRamp(std::chrono::seconds(30));
        ASSERT_TRUE(hold.hold());
        ASSERT_EQ(drive->writeCtrlWord(CControlWord::QUICK_STOP, TRANSMIT_IMMEDIATELY), 0);
        ASSERT_TRUE(
            OrxTest::waitFor([&] { return (twin.statusWord() & 0x6F) == CDs402TestDrive::QUICK_STOP_ACTIVE; }));
        EXPECT_EQ(drive->profilePositionMode()->waitForQuickStopActive(1000), 0);
        ASSERT_TRUE(hold.release());
    }

    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, 2));
    twin.setQuickStopRamp(std::chrono::seconds(30));
    ParloTest::CEventThreadHold hold(master);
    std::atomic<int> result{1};
    std::thread stopping([&] { result = drive->profilePositionMode()->stopQuickly(); });
    // Held once the image shows quick stop active; the drive then ends its
    // ramp in switch on disabled, which the image does not show.
    EXPECT_TRUE(imageShows(CDs402TestDrive::QUICK_STOP_ACTIVE));
    const bool held = hold.hold();
    twin.setState(CDs402TestDrive::SWITCH_ON_DISABLED);
    // Until the call asks the drive itself, or gives up without.
    EXPECT_TRUE(OrxTest::waitFor([&] { return !twin.journal({0x6041}).empty() || result != 1; },
                                 std::chrono::seconds(10)));
    EXPECT_TRUE(held && hold.release());
    stopping.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bench.controlWords(5), ParloTest::quickStopControlWords(2));
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
}

// A drive that no longer answers shows no quick stop: the wait gives -1602
// at its deadline, after one last look by SDO that the drive leaves
// unanswered as well.
TEST_F(OperationModeTest, QuickStopWaitOnADriveThatNoLongerAnswersGivesMinus1602)
{
    ASSERT_TRUE(stopAnswering());
    bench.network.sent().clear();

    const Clock::time_point start = Clock::now();
    const std::uint64_t startMs = CPollingTimer::getMilliSec();
    EXPECT_EQ(drive->profilePositionMode()->waitForQuickStopActive(300), -1602);
    const Clock::duration took = Clock::now() - start;
    const std::vector<std::uint64_t> looks = statusWordUploadsSent();
    ASSERT_EQ(looks.size(), 1u) << "one last look, so one SDO time-out past the deadline";
    EXPECT_GE(looks.front(), startMs + 300) << "the look, and the -1602, not before the deadline";
    // A stalled process makes the call later still, but not by a whole
    // time-out more.
    EXPECT_LT(took, milliseconds(300) + 2 * SILENT_SDO_TIMEOUT);
}

namespace {

struct CHaltedQuickStopCase
{
    const char* name;
    // The mode of the move the quick stop ends.
    signed char mode;
    std::int16_t optionCode;
};

void PrintTo(const CHaltedQuickStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class QuickStopHaltsTest : public OperationModeTest, public ::testing::WithParamInterface<CHaltedQuickStopCase>
{
};

} // namespace

// The drive that a quick stop brought back stands, with the halt bit set,
// and does not take up the target of the move the quick stop ended; the
// next velocity move and position move start as after any halt.
TEST_P(QuickStopHaltsTest, TheDriveComesBackHaltedAndTheNextMovesStart)
{
    const CHaltedQuickStopCase& c = GetParam();
    // The twin holds the set-point of a position move.
    twin.setTargetReachedAtOnce(false);
    COperationMode* mode = nullptr;
    if (c.mode == COperationMode::MODE_PROFILE_VELOCITY) {
        mode = drive->profileVelocityMode();
        ASSERT_EQ(drive->profileVelocityMode()->moveWithVelocity(300), 0);
        EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<int>(0x606C, 0) == 300; }));
    } else if (c.mode == COperationMode::MODE_VELOCITY) {
        mode = drive->velocityMode();
        ASSERT_EQ(drive->velocityMode()->moveWithVelocity(300), 0);
        EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<short>(0x6044, 0) == 300; }));
    } else {
        mode = drive->profilePositionMode();
        ASSERT_EQ(drive->profilePositionMode()->moveToPos(1000, 500, false, true), 0);
    }
    ASSERT_TRUE(movingBecomes(*mode, true));
    // The move's last control word (by PDO, after the call) goes before the
    // journal is cleared.
    const std::uint16_t lastWord = c.mode == COperationMode::MODE_PROFILE_POSITION ? 0x002F : 0x000F;
    ASSERT_TRUE(OrxTest::waitFor([&] { return twin.value<std::uint16_t>(0x6040, 0) == lastWord; }));

    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, c.optionCode));
    EXPECT_EQ(mode->stopQuickly(), 0);
    const std::vector<std::uint16_t> expected = ParloTest::quickStopControlWords(c.optionCode);
    EXPECT_EQ(ParloTest::controlWordsTaken(twin, expected.size()), expected);
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
    EXPECT_EQ(twin.value<int>(0x606C, 0), 0) << "the target velocity 60FFh is not taken up again";
    EXPECT_EQ(twin.value<short>(0x6044, 0), 0) << "nor that of velocity mode, 6042h";
    EXPECT_EQ(twin.value<int>(0x6064, 0), 0) << "nor the target position";
    EXPECT_TRUE(movingBecomes(*mode, false));

    // A velocity move in the velocity mode the case has (profile velocity
    // after a position move).
    if (c.mode == COperationMode::MODE_VELOCITY) {
        EXPECT_EQ(drive->velocityMode()->moveWithVelocity(-200), 0);
        EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<short>(0x6044, 0) == -200; }));
        EXPECT_TRUE(movingBecomes(*drive->velocityMode(), true));
    } else {
        EXPECT_EQ(drive->profileVelocityMode()->moveWithVelocity(-200), 0);
        EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<int>(0x606C, 0) == -200; }));
        EXPECT_TRUE(movingBecomes(*drive->profileVelocityMode(), true));
    }

    twin.setTargetReachedAtOnce(true);
    EXPECT_EQ(drive->profilePositionMode()->moveToPos(2000, 500, false, true), 0);
    // Speed zero of profile velocity may still stand in the image for the
    // acknowledge; the set-point then reaches the drive after the call.
    EXPECT_TRUE(OrxTest::waitFor([&] { return twin.value<int>(0x6064, 0) == 2000; }));
    EXPECT_TRUE(OrxTest::waitFor([&] { return drive->profilePositionMode()->readTargetReachedFlag() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QuickStopHaltsTest,
    ::testing::Values(CHaltedQuickStopCase{"ProfileVelocityCode2", COperationMode::MODE_PROFILE_VELOCITY, 2},
                      CHaltedQuickStopCase{"ProfileVelocityCode6", COperationMode::MODE_PROFILE_VELOCITY, 6},
                      CHaltedQuickStopCase{"VelocityCode2", COperationMode::MODE_VELOCITY, 2},
                      CHaltedQuickStopCase{"VelocityCode6", COperationMode::MODE_VELOCITY, 6},
                      CHaltedQuickStopCase{"ProfilePositionCode2", COperationMode::MODE_PROFILE_POSITION, 2},
                      CHaltedQuickStopCase{"ProfilePositionCode6", COperationMode::MODE_PROFILE_POSITION, 6}),
    [](const ::testing::TestParamInfo<CHaltedQuickStopCase>& info) { return std::string(info.param.name); });

namespace {

struct CEnableAfterQuickStopCase
{
    const char* name;
    // The velocity mode of the move the quick stop ends.
    signed char mode;
    std::int16_t optionCode;
    // The control words of the enable.
    std::vector<std::uint16_t> enable;
};

void PrintTo(const CEnableAfterQuickStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class EnableAfterQuickStopTest : public OperationModeTest,
                                 public ::testing::WithParamInterface<CEnableAfterQuickStopCase>
{
protected:
    // The actual velocity the twin runs at in the case's mode.
    int actualVelocity(signed char mode)
    {
        return mode == COperationMode::MODE_VELOCITY ? twin.value<short>(0x6044, 0) : twin.value<int>(0x606C, 0);
    }
    int moveWithVelocity(signed char mode, int velocity)
    {
        return mode == COperationMode::MODE_VELOCITY
            ? drive->velocityMode()->moveWithVelocity(static_cast<short>(velocity))
            : drive->profileVelocityMode()->moveWithVelocity(velocity);
    }
};

} // namespace

// A quick stop that the drive ends in quick stop active (option codes 5 to
// 8; so a quick stop whose wait ran out leaves it) or in switch on disabled
// (1 to 4): the enable from there brings the drive back halted, so a
// velocity mode does not take up the target velocity it ran at before; the
// next move starts as after a halt.
TEST_P(EnableAfterQuickStopTest, TheDriveComesBackHaltedAndTheNextMoveStarts)
{
    const CEnableAfterQuickStopCase& c = GetParam();
    COperationMode* mode = c.mode == COperationMode::MODE_VELOCITY
        ? static_cast<COperationMode*>(drive->velocityMode())
        : static_cast<COperationMode*>(drive->profileVelocityMode());
    ASSERT_EQ(moveWithVelocity(c.mode, 300), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return actualVelocity(c.mode) == 300; }));
    ASSERT_TRUE(movingBecomes(*mode, true));
    ASSERT_TRUE(OrxTest::waitFor([&] { return twin.value<std::uint16_t>(0x6040, 0) == 0x000F; }));

    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, c.optionCode));
    ASSERT_EQ(drive->writeCtrlWord(CControlWord::QUICK_STOP, TRANSMIT_IMMEDIATELY), 0);
    const CDs402TestDrive::eState stoppedIn = c.optionCode >= 5 && c.optionCode <= 8
        ? CDs402TestDrive::QUICK_STOP_ACTIVE
        : CDs402TestDrive::SWITCH_ON_DISABLED;
    ASSERT_TRUE(imageShows(stoppedIn));
    ASSERT_EQ(actualVelocity(c.mode), 0);
    twin.clearJournal();

    EXPECT_EQ(drive->writeEnableState(), 0);
    EXPECT_EQ(ParloTest::controlWordsTaken(twin, c.enable.size()), c.enable);
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
    EXPECT_EQ(actualVelocity(c.mode), 0) << "the old target velocity is not taken up again";
    EXPECT_TRUE(movingBecomes(*mode, false));

    EXPECT_EQ(moveWithVelocity(c.mode, -200), 0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return actualVelocity(c.mode) == -200; }));
    EXPECT_TRUE(movingBecomes(*mode, true));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EnableAfterQuickStopTest,
    ::testing::Values(
        CEnableAfterQuickStopCase{"ProfileVelocityCode6", COperationMode::MODE_PROFILE_VELOCITY, 6, {0x010F}},
        CEnableAfterQuickStopCase{"VelocityCode6", COperationMode::MODE_VELOCITY, 6, {0x010F}},
        CEnableAfterQuickStopCase{"ProfileVelocityCode2", COperationMode::MODE_PROFILE_VELOCITY, 2,
                                  {0x0006, 0x0007, 0x010F}},
        CEnableAfterQuickStopCase{"VelocityCode2", COperationMode::MODE_VELOCITY, 2, {0x0006, 0x0007, 0x010F}}),
    [](const ::testing::TestParamInfo<CEnableAfterQuickStopCase>& info) { return std::string(info.param.name); });

namespace {

struct CAnsweredQuickStopCase
{
    const char* name;
    std::int16_t optionCode;
    // False: the drive stops answering before the quick stop.
    bool answers;
    int result;
};

void PrintTo(const CAnsweredQuickStopCase& c, std::ostream* out)
{
    *out << c.name;
}

class AnsweredQuickStopTest : public OperationModeTest,
                              public ::testing::WithParamInterface<CAnsweredQuickStopCase>
{
};

} // namespace

// A quick stop succeeds only where the drive itself showed that it is back
// after it. One that no longer answers still shows operation enabled in the
// master's image, the word it sent before the quick stop, and never takes
// the quick stop. The controls answer: option code 6 leaves quick stop
// active by enable operation, 2 by the enable sequence, and with 0 quick
// stop active never shows.
TEST_P(AnsweredQuickStopTest, SucceedsOnlyWhereTheDriveShowedItBack)
{
    const CAnsweredQuickStopCase& c = GetParam();
    CProfileVelocityMode* mode = drive->profileVelocityMode();
    ASSERT_EQ(mode->moveWithVelocity(300), 0);
    ASSERT_TRUE(OrxTest::waitFor([&] { return twin.value<int>(0x606C, 0) == 300; }));
    ASSERT_TRUE(movingBecomes(*mode, true));
    ASSERT_TRUE(OrxTest::waitFor([&] { return twin.value<std::uint16_t>(0x6040, 0) == 0x000F; }));
    ASSERT_TRUE(ParloTest::prepareQuickStop(twin, *drive, c.optionCode));
    if (!c.answers) {
        ASSERT_TRUE(stopAnswering());
    }

    EXPECT_EQ(mode->stopQuickly(), c.result);
    if (!c.answers)
        return;
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
    EXPECT_EQ(twin.value<int>(0x606C, 0), 0);
    const std::vector<std::uint16_t> expected = ParloTest::quickStopControlWords(c.optionCode);
    EXPECT_EQ(ParloTest::controlWordsTaken(twin, expected.size()), expected);
    // The status PDOs showed the way back: the drive is not asked by SDO.
    if (c.optionCode >= 5) {
        EXPECT_TRUE(twin.journal({0x6041}).empty()) << ::testing::PrintToString(twin.journal());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drives, AnsweredQuickStopTest,
    ::testing::Values(CAnsweredQuickStopCase{"NoLongerAnswering", 2, false, -1602},
                      CAnsweredQuickStopCase{"AnsweringCode2", 2, true, 0},
                      CAnsweredQuickStopCase{"AnsweringCode6", 6, true, 0},
                      CAnsweredQuickStopCase{"AnsweringCode0", 0, true, 0}),
    [](const ::testing::TestParamInfo<CAnsweredQuickStopCase>& info) { return std::string(info.param.name); });

TEST_F(OperationModeTest, ProfileVelocityWritesTheVelocityThenEnables)
{
    CProfileVelocityMode* mode = drive->profileVelocityMode();
    setActiveMode(1);
    ASSERT_TRUE(bench.waitForImage());
    twin.clearJournal();
    EXPECT_EQ(mode->moveWithVelocity(300), 0);
    EXPECT_EQ(bench.journal({0x6040, 0x6060, 0x60FF}, 4), (Journal{"W6040/00=010F", "W6060/00=03", "W60FF/00=0000012C", "W6040/00=000F"}));

    twin.clearJournal();
    EXPECT_EQ(mode->moveWithVelocity(-4), 0);
    EXPECT_EQ(bench.journal({0x6040, 0x6060, 0x60FF}, 2), (Journal{"W60FF/00=FFFFFFFC", "W6040/00=000F"}))
        << "the mode is active: no halt";
}

TEST_F(OperationModeTest, ProfileVelocityMovingIsSpeedNotZero)
{
    CProfileVelocityMode* mode = drive->profileVelocityMode();
    struct CCase
    {
        signed char activeMode;
        std::uint16_t bits;
        bool moving;
    };
    // Not active: the target-reached test of every mode; active: speed zero.
    const CCase cases[] = {{1, 0x0000, true}, {1, 0x0400, false}, {1, 0x0800, false}, {1, 0x1000, true},
                           {3, 0x0000, true}, {3, 0x1000, false}, {3, 0x0400, true}};
    for (const CCase& c : cases) {
        setActiveMode(c.activeMode);
        twin.setRawStatusWord(static_cast<std::uint16_t>(CDs402TestDrive::OPERATION_ENABLED | c.bits));
        ASSERT_TRUE(bench.waitForImage());
        bool moving = !c.moving;
        EXPECT_EQ(mode->isMoving(moving), 0);
        EXPECT_EQ(moving, c.moving) << int(c.activeMode) << " " << std::hex << c.bits;
    }
}

TEST_F(OperationModeTest, VelocityModeHaltsWritesTheVelocityThenEnables)
{
    CVelocityMode* mode = drive->velocityMode();
    setActiveMode(1);
    ASSERT_TRUE(bench.waitForImage());
    twin.clearJournal();
    EXPECT_EQ(mode->moveWithVelocity(-5), 0);
    EXPECT_EQ(bench.journal({0x6040, 0x6060, 0x6042}, 5), (Journal{"W6040/00=010F", "W6060/00=02", "W6040/00=010F", "W6042/00=FFFB", "W6040/00=000F"}));
}

TEST_F(OperationModeTest, VelocityModeActualVelocityIsSigned)
{
    CVelocityMode* mode = drive->velocityMode();
    twin.setValue<std::uint16_t>(0x6044, 0, 0xFFFF);
    int velocity = 0;
    bool moving = false;
    EXPECT_EQ(mode->readActualVelocity(velocity), 0);
    EXPECT_EQ(velocity, -1);
    EXPECT_EQ(mode->isMoving(moving), 0);
    EXPECT_TRUE(moving);
    twin.setValue<std::uint16_t>(0x6044, 0, 0);
    EXPECT_EQ(mode->isMoving(moving), 0);
    EXPECT_FALSE(moving);

    // The drive reads the velocity through the mode it is in.
    setActiveMode(2);
    twin.setValue<std::int16_t>(0x6044, 0, -300);
    twin.setValue<int>(0x606C, 0, 5);
    EXPECT_EQ(drive->readActualVelocity(velocity), 0);
    EXPECT_EQ(velocity, -300);
}

TEST_F(OperationModeTest, BaseModeOperations)
{
    COperationMode* mode = drive->profilePositionMode();
    twin.clearJournal();
    EXPECT_EQ(mode->haltMovement(), 0);
    EXPECT_EQ(bench.controlWords(1), std::vector<std::uint16_t>{0x010F});

    setActiveMode(1);
    EXPECT_EQ(mode->readIsModeActive(), 1);
    EXPECT_EQ(drive->velocityMode()->readIsModeActive(), 0);
    twin.clearJournal();
    EXPECT_EQ(mode->writeActivateMode(), 0);
    EXPECT_TRUE(twin.journal({0x6040, 0x6060}).empty()) << "active already";

    twin.setRawStatusWord(CDs402TestDrive::OPERATION_ENABLED);
    ASSERT_TRUE(bench.waitForImage());
    bool moving = false;
    EXPECT_EQ(mode->isMoving(moving), 0);
    EXPECT_TRUE(moving);
    EXPECT_EQ(mode->waitForTargetReachedFlagCleared(1000), 0);
    signed char modeId = 0;
    EXPECT_EQ(drive->readOperationMode(modeId), 0);
    EXPECT_EQ(modeId, 1);
}
