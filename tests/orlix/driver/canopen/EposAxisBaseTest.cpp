// The EPOS axis base against the EPOS drive twin: ultra-low-flow moves sent
// in steps up to their final target (alarms called directly, the clock behind
// the timer start stepped by the test), the 300 s rule, a stop that wins over
// an alarm waiting for the device lock, failures inside an alarm, and the
// EPOS extras (handshake, home reference, polarity from the homing method).
#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/Axis/EposAxisBase.h"
#include "orlix/driver/canopen/Axis/EposAxisBase_p.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/LogCapture.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using ParloTest::CDs402TestDrive;

// The using-declarations give public access to names the tests call on the axis, and its
// constructors are taken over unchanged, so the object under test behaves as CEposAxisBase does.
class CTestEposAxis : public Orx::CEposAxisBase
{
public:
    using Orx::CEposAxisBase::CEposAxisBase;
    using Orx::CEposAxisBase::d_func;
    using Orx::CEposAxisBase::maxDistance;
    using Orx::CEposAxisBase::positioningDurationMsecs;
};

// 1 mm = 1000 increments; 1 mm/s = 6 000 000 velocity units, so 1e-5 mm/s
// is 60 units and its largest distance 3.77487360 mm.
boost::property_tree::ptree eposKeys()
{
    // By these keys one revolution is 1000 increments, or 1 mm, so 1 mm/s is 60 rpm and 60 x
    // 100000 = 6 000 000 units. The position limits of a million mm either way leave the moves
    // below unrestricted. Each call builds a new tree, so a test can add keys to its own copy.
    boost::property_tree::ptree keys;
    keys.put("PositionUnitsPerRevolution", 1000);
    keys.put("VelocityUnitsPerRPM", 100000);
    keys.put("MaxVelocity", 2000000000);
    keys.put("MinPosition", -1000000000);
    keys.put("MaxPosition", 1000000000);
    return keys;
}

// At this speed 10 mm is more than twice the largest distance of one step, so the move needs three
// set-points.
constexpr double kSlow = 1e-5;
constexpr std::int64_t kSecond = 1000000000;

class EposAxisBaseTest : public ::testing::Test
{
protected:
    // The twin is brought to mode 1 and to the enabled state before the axis exists. The clock is
    // replaced before the first move, and the journal is cleared last, so that a test sees only
    // the traffic it causes itself.
    void SetUp() override
    {
        drive = &bench.bringUp();
        ASSERT_TRUE(bench.ready() && bench.operationalReached);
        twin.setValue<signed char>(0x6060, 0, 1);
        twin.setValue<signed char>(0x6061, 0, 1);
        // The twin holds its set-points: the test moves the axis.
        twin.setTargetReachedAtOnce(false);
        ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
        axis = std::make_unique<CTestEposAxis>(drive, "Epos1");
        axis->setProperties(eposKeys());
        // The timer start is taken from the test's own nanosecond counter, so minutes pass by
        // adding to it and no test has to wait.
        axis->d_func()->monotonicNanos = [this] { return now.load(); };
        twin.clearJournal();
    }
    // The axis goes first, while the drive it points to and the clock its function reads still
    // exist.
    void TearDown() override { axis.reset(); }

    std::vector<std::string> targets(std::size_t count) { return bench.journal({0x607A}, count); }
    Zub::CAlarmTimer* timer() { return &axis->d_func()->continueMoveTimer; }
    // Sets the actual position and clears bit 10 of the status word, target reached. Both are
    // needed: with the bit set the axis counts as stopped, and an alarm then ends the move without
    // sending a next target.
    void moveTwinTo(std::int32_t position)
    {
        twin.setValue<std::int32_t>(0x6064, 0, position);
        twin.setStatusBits(0x0400, false);
    }

    ParloTest::CDriveBench<Zub::Epos::CEposDrive, ParloTest::CEposTestDrive> bench;
    ParloTest::CEposTestDrive& twin = bench.twin();
    Zub::Epos::CEposDrive* drive = nullptr;
    // Atomic because a clock read may come from another thread than the test's.
    std::atomic<std::int64_t> now{1000 * kSecond};
    std::unique_ptr<CTestEposAxis> axis;
};

// The targets are 3775, 7550 and 10000 increments. From 3775 there are 6225 left, more than
// 3774.87, so one largest distance is added: 7549.87, rounded to 7550. From there 2450 are left
// and the final target itself is sent. The result of processAlarm tells whether the timer goes on:
// true keeps it, false ends it.
TEST_F(EposAxisBaseTest, ALongSlowMoveIsSentInStepsUpToItsFinalTarget)
{
    EXPECT_NEAR(3.7748736, axis->maxDistance(kSlow), 1e-9);
    OrxTest::CLogCapture log("OrxDeviceLogger");
    axis->moveToPos(10.0, kSlow);
    // The journal writes the value in hexadecimal: EBF is 3775, the rounded 3774.87 increments.
    EXPECT_EQ((std::vector<std::string>{"W607A/00=00000EBF"}), targets(1));
    EXPECT_EQ(60u, twin.value<std::uint32_t>(0x6081, 0));
    EXPECT_TRUE(timer()->isStarted());
    EXPECT_EQ(1, log.count("Starting ULF (ultra low flow) dosage"));

    moveTwinTo(3775);
    EXPECT_TRUE(axis->processAlarm(timer()));
    EXPECT_EQ(7550, twin.value<std::int32_t>(0x607A, 0));
    EXPECT_EQ(1, log.count("ULF Dosage: FinalTarget: 10000  IntermediateTarget: 7550 Actual: 3775"));
    // Within one largest distance: the last step goes to the final target.
    moveTwinTo(7550);
    EXPECT_FALSE(axis->processAlarm(timer()));
    EXPECT_EQ(10000, twin.value<std::int32_t>(0x607A, 0));
    EXPECT_EQ(1, log.count("ULF Dosage: AbsDistance < MaxDistance -> CAlarmTimer::STOP_TIMER"));
}

TEST_F(EposAxisBaseTest, AStepExactlyOneLargestDistanceShortKeepsTheTimer)
{
    axis->moveToPos(-10.0, kSlow);
    EXPECT_EQ(-3775, twin.value<std::int32_t>(0x607A, 0));
    // From 0, a final target exactly one largest distance away: the
    // comparison is strict, so one more step, and the timer is kept.
    const double limit = axis->maxDistance(kSlow);
    // The move is stored directly with the very double that maxDistance returned. Going through
    // moveToPos would send a first step and could not show the boundary case alone.
    axis->d_func()->setUlfMove(Orx::SiUnits::CValueWithUnit(-limit, axis->siUnits()->positionUnit()),
                               Orx::SiUnits::CValueWithUnit(kSlow, axis->siUnits()->velocityUnit()));
    // The target is set back to 0, so that the -3775 expected below can only come from a new write
    // by the alarm and not from the move before.
    twin.setValue<std::int32_t>(0x607A, 0, 0);
    EXPECT_TRUE(axis->processAlarm(timer()));
    EXPECT_EQ(-3775, twin.value<std::int32_t>(0x607A, 0));
    // Standing still ends the move without a further target.
    twin.setStatusBits(0x0400, true);
    // The axis learns of the changed status word with a delay, so the alarm must not be called
    // before the axis sees the standstill.
    ASSERT_TRUE(OrxTest::waitFor([&] { return axis->isStopped(); }));
    twin.clearJournal();
    EXPECT_FALSE(axis->processAlarm(timer()));
    EXPECT_TRUE(twin.journal({0x607A, 0x6081}).empty());
}

TEST_F(EposAxisBaseTest, ALongMoveWithin300sKeepsTheTimerAndALaterOneRestartsIt)
{
    OrxTest::CLogCapture log("OrxDeviceLogger");
    axis->moveToPos(10.0, kSlow);
    const std::int64_t started = axis->d_func()->timerStartTime;
    EXPECT_EQ(1000 * kSecond, started);
    // Exactly 300 s still belongs to the running timer: only the final target changes to 20 mm,
    // while the start time stays.
    now += 300 * kSecond;
    axis->moveToPos(20.0, kSlow);
    EXPECT_EQ(started, axis->d_func()->timerStartTime);
    EXPECT_EQ(0, log.count("Stopping ContinueMoveTimer (Force=0)"));
    EXPECT_DOUBLE_EQ(20.0, axis->d_func()->ulfMove().finalTarget.value());
    // 300 s and one millisecond: stopped and started anew.
    now += 1000000;
    axis->moveToPos(30.0, kSlow);
    EXPECT_EQ(1, log.count("Stopping ContinueMoveTimer (Force=0)"));
    EXPECT_EQ(now.load(), axis->d_func()->timerStartTime);
    EXPECT_TRUE(timer()->isStarted());
    // A short move gives the ULF move up.
    axis->moveToPos(0.5, kSlow);
    EXPECT_FALSE(timer()->isStarted());
    EXPECT_EQ(1, log.count("Stopping ContinueMoveTimer (Force=1)"));
}

// The velocity must be checked before the stored move, the drive or the timer is touched. If the
// new target were stored first, the next alarm would carry the old move on to 50 mm.
TEST_F(EposAxisBaseTest, ARefusedVelocityLeavesTheRunningMoveAsItWas)
{
    axis->moveToPos(10.0, kSlow);
    twin.clearJournal();
    EXPECT_THROW(axis->moveToPos(50.0, -1.0), Orx::COutOfRangeException);
    EXPECT_THROW(axis->moveDistance(50.0, std::nan("")), Orx::COutOfRangeException);
    const auto move = axis->d_func()->ulfMove();
    EXPECT_DOUBLE_EQ(10.0, move.finalTarget.value());
    EXPECT_DOUBLE_EQ(kSlow, move.targetVelocity.value());
    EXPECT_TRUE(twin.journal({0x607A, 0x6081}).empty());
    EXPECT_TRUE(timer()->isStarted());
}

TEST_F(EposAxisBaseTest, AStopWinsOverAnAlarmWaitingForTheDeviceLock)
{
    axis->moveToPos(10.0, kSlow);
    moveTwinTo(3775);
    // The axis must be known to be moving, or the alarm could end for standstill and the test
    // would prove nothing about the stop.
    ASSERT_TRUE(OrxTest::waitFor([&] { return !axis->isStopped(); }));
    OrxTest::CLogCapture log("OrxDeviceLogger");
    std::atomic<int> result{-1};
    std::thread alarm;
    {
        // While this guard is held, the alarm thread can log its entry but not go on. The log line
        // is the sign that it has arrived, and only then is the move stopped. The journal is
        // cleared before the lock is released, so a later write of 0x607A could only come from the
        // alarm.
        Orx::CDeviceAcessGuard client(axis.get());
        alarm = std::thread([&] { result = axis->processAlarm(timer()) ? 1 : 0; });
        ASSERT_TRUE(OrxTest::waitFor([&] { return log.count("ULF Dosage: CEposAxisBase::processAlarm()") == 1; }));
        axis->stopMove();
        twin.clearJournal();
    }
    alarm.join();
    // -1 is the start value, so any other value shows that processAlarm returned.
    EXPECT_NE(-1, result.load());
    EXPECT_TRUE(twin.journal({0x607A}).empty());
    EXPECT_FALSE(timer()->isStarted());
    // An alarm of a timer no longer started does nothing.
    EXPECT_TRUE(axis->processAlarm(timer()));
}

TEST_F(EposAxisBaseTest, ADriveFailureInsideAnAlarmEndsTheMoveAndIsLogged)
{
    axis->moveToPos(10.0, kSlow);
    moveTwinTo(100);
    // The hook fails only the read of the actual position, which an alarm needs to work out its
    // next target. The exception must not leave processAlarm: it is logged, and false ends the
    // timer.
    twin.setReadHook([](unsigned short index, unsigned char) { return index != 0x6064; });
    OrxTest::CLogCapture log("OrxDeviceLogger");
    EXPECT_FALSE(axis->processAlarm(timer()));
    EXPECT_EQ(1, log.countContaining("ULF Dosage: continue step failed, move ended: "));
    twin.setReadHook(nullptr);
}

TEST_F(EposAxisBaseTest, VelocityMovesDisableAndStopGiveTheUlfMoveUp)
{
    axis->moveToPos(10.0, kSlow);
    // Even a velocity of zero counts as a velocity move and replaces the ULF move.
    axis->moveWithVelocity(0.0);
    EXPECT_FALSE(timer()->isStarted());
    axis->moveToPos(10.0, kSlow);
    axis->disable();
    EXPECT_FALSE(timer()->isStarted());
    // A long relative move is a ULF move to actual + distance.
    ASSERT_TRUE(bench.setState(CDs402TestDrive::OPERATION_ENABLED));
    // After the velocity move and the disable, the twin is enabled again and shows mode 1, as at
    // the start of the test.
    twin.setValue<signed char>(0x6061, 0, 1);
    // The start is 1 mm, so the final target is 1 - 5 = -4 mm, and the first step goes from 1000
    // to 1000 - 3775 = -2775 increments.
    moveTwinTo(1000);
    axis->moveDistance(-5.0, kSlow);
    EXPECT_DOUBLE_EQ(-4.0, axis->d_func()->ulfMove().finalTarget.value());
    EXPECT_EQ(1000 - 3775, twin.value<std::int32_t>(0x607A, 0));
    axis->stopMove();
    EXPECT_TRUE(Orx::CEposAxisBasePrivate::isNoMove(axis->d_func()->ulfMove().targetVelocity));
    EXPECT_FALSE(timer()->isStarted());
}

TEST_F(EposAxisBaseTest, EposExtras)
{
    // Of the methods tried here, 2 and 18 give an inverted polarity; the others, among them 0, a
    // negative one and an unknown 99, give the normal one.
    for (int method : {2, 18})
        EXPECT_EQ(-1, Orx::CEposAxisBase::positionPolarityFromHomingMethod(static_cast<signed char>(method)));
    for (int method : {0, 1, 35, 37, -4, 99})
        EXPECT_EQ(1, Orx::CEposAxisBase::positionPolarityFromHomingMethod(static_cast<signed char>(method)));
    EXPECT_EQ("Epos1_ContinueMoveTimer", timer()->name());
    EXPECT_FALSE(drive->isSimplifiedHandshakeEnabled());
    boost::property_tree::ptree keys = eposKeys();
    keys.put("SimplifiedHandshake", true);
    axis->setProperties(keys);
    EXPECT_TRUE(drive->isSimplifiedHandshakeEnabled());
    // These keys lack SimplifiedHandshake, and a missing key leaves the drive's setting as it is
    // instead of switching it off.
    axis->setProperties(eposKeys());
    EXPECT_TRUE(drive->isSimplifiedHandshakeEnabled());

    twin.setStatusBits(0x8000, true);
    EXPECT_TRUE(axis->isPositionReferencedToHome());
    twin.setStatusBits(0x8000, false);
    EXPECT_FALSE(axis->isPositionReferencedToHome());
    // With an absolute encoder the axis is referenced although bit 15 of the status word is clear,
    // and it asks the drive nothing: the journal holds no entry beyond mode reads.
    keys.put("AxisFlags.<xmlattr>.AbsoluteEncoder", true);
    axis->setProperties(keys);
    twin.clearJournal();
    EXPECT_TRUE(axis->isPositionReferencedToHome());
    EXPECT_EQ(std::vector<std::string>{}, twin.journalWithoutModeReads());

    // 1 mm at 1 mm/s: one second.
    EXPECT_NEAR(1000.0, axis->positioningDurationMsecs(-1.0, 1.0), 1e-6);
    axis->setPositionPolarityInverted(true);
    EXPECT_DOUBLE_EQ(-1.0, axis->toSiPosition(1000.0));
}

} // namespace
