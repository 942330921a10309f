// Tests of the syringe pump on a drive axis, on the fake axis: moves and
// velocities for volumes, levels and flows, the range checks, the dosing
// state and its rollback, the refused syringes and flow 0, and the device
// side (lock, events, emergencies, property 0, factory).
#include "orlix/device/pump/SyringePumpWithDrive.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/pump/FlowOutOfRangeException.h"
#include "orlix/device/pump/PumpDriveSiUnits.h"
#include "orlix/device/pump/Syringe.h"
#include "orlix/device/pump/SyringeLevelOutOfRangeException.h"
#include "orlix/device/pump/SyringePumpWithDriveFactory.h"
#include "parlo/emcy/EmcyMsg.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"
#include "zub/EventListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <memory>
#include <vector>

namespace {

using boost::property_tree::ptree;
using Orx::CSyringe;
using Orx::SiUnits::CUnit;
using OrxTest::CAxisCommand;
using OrxTest::CFakeAxis;

constexpr int kCountsPerMm = 2048;

// Default syringe (1 ml/mm, 10 mm) on a drive from 0 to 10 mm with a
// maximum velocity of 100 mm/s, standing at 10 mm: the syringe is empty.
class SyringePumpTest : public ::testing::Test
{
protected:
    SyringePumpTest()
    {
        ptree entry;
        entry.put("MaxPosition", 10 * kCountsPerMm);
        entry.put("MinPosition", 0);
        // The drive counts velocity in 1/60000 mm/s, so 6000000 / 60000 = 100 mm/s.
        entry.put("MaxVelocity", 6000000);
        entry.put("MaxAcceleration", 500);
        axis.setProperties(entry);
        axis.setRawCounter(10 * kCountsPerMm);
        pump = std::make_unique<Orx::CSyringePumpWithDrive>(&axis, "Syringe1");
    }

    // Puts the piston at a fill level by writing the counter, without a move or a recorded
    // command. The level is 10 mm minus the position, so level 2 gives (10 - 2) * 2048 = 16384
    // counts.
    void atLevel(double level) { axis.setRawCounter(static_cast<int>((10 - level) * kCountsPerMm)); }

    // Declared before the pump so that it is destroyed after it, because the pump keeps using this
    // axis through a pointer.
    CFakeAxis axis{"Drive1"};
    std::unique_ptr<Orx::CSyringePumpWithDrive> pump;
};

TEST_F(SyringePumpTest, DriveUnitsAndDefaults)
{
    const Orx::CAxisSiUnits* units = axis.readSiUnits();
    EXPECT_EQ(units->positionUnit(), CUnit(-3, 1, 1));
    EXPECT_EQ(units->velocityUnit(), CUnit(-3, 1, 60));
    EXPECT_EQ(units->accelerationUnit(), CUnit(-3, 1, 60));
    EXPECT_EQ(*pump->syringe(), CSyringe::fromMillilitersPerMillimeter(1.0, 10.0));
    // The level is measured from the upper end of the drive: position 10 mm is level 0, position 0
    // mm is the full 10 ml.
    EXPECT_DOUBLE_EQ(pump->syringeFillLevel(), 0.0);
    EXPECT_DOUBLE_EQ(pump->accumulatedVolume(), 0.0);
    EXPECT_DOUBLE_EQ(pump->maximumVolume(), 10.0);
    EXPECT_DOUBLE_EQ(pump->minimumVolume(), 0.0);
    // 100 mm/s is 6000 mm/min, 6000 ml/min on 1 ml/mm.
    EXPECT_DOUBLE_EQ(pump->maximumFlow(), 6000.0);
    EXPECT_DOUBLE_EQ(pump->travelRange_mm(), 10.0);
    // Property 0 reads -1 until a "MaximumForce_N" key has been given. It can be read but not
    // written through setDeviceProperty, and index 1 does not exist.
    EXPECT_DOUBLE_EQ(pump->deviceProperty(0), -1.0);
    EXPECT_THROW(pump->deviceProperty(1), Orx::CPropertyException);
    EXPECT_THROW(pump->setDeviceProperty(0, 1.0), Orx::CPropertyException);
    // The I/O interface exists even without any inputs behind it, so callers test digitalIn() for
    // null and not the interface itself.
    EXPECT_NE(pump->ioInterface(), nullptr);
    EXPECT_EQ(pump->ioInterface()->digitalIn(), nullptr);
    EXPECT_EQ(Orx::IPumpInterface::NameServer.lookup("Syringe1"), pump.get());
    EXPECT_TRUE(pump->isFlowMode());
}

TEST_F(SyringePumpTest, VolumesBecomeRelativeMovesAndLevelsPositions)
{
    OrxTest::CLogCapture log("OrxDeviceLogger");
    pump->pumpVolume(-2.0, 1.0);
    CAxisCommand move = axis.lastCommand();
    EXPECT_EQ(move.kind, CAxisCommand::MOVE_DISTANCE);
    // Filling moves towards smaller positions: -2 ml is -2 mm, from 10 to 8 mm, which is level 10
    // - 8 = 2. The velocity stays positive and targetFlow carries the sign.
    EXPECT_DOUBLE_EQ(move.value, -2.0);
    EXPECT_DOUBLE_EQ(move.velocity, 1.0);
    EXPECT_TRUE(move.underDeviceLock);
    EXPECT_DOUBLE_EQ(pump->syringeFillLevel(), 2.0);
    EXPECT_DOUBLE_EQ(pump->targetVolume(), -2.0);
    EXPECT_DOUBLE_EQ(pump->dosedVolume(), -2.0);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), -1.0);
    EXPECT_FALSE(pump->isFlowMode());
    // The logged level is the one before the move, 0 and not 2, so the log line shows what the
    // dosage started from.
    EXPECT_EQ(log.count("Syringe1->pumpVolume(Volume = -2, Flow = 1); Actual SyringeFillLevel = 0"),
              1);

    pump->setSyringeFillLevel(5.0, 3.0);
    move = axis.lastCommand();
    EXPECT_EQ(move.kind, CAxisCommand::MOVE_TO_POSITION);
    // An absolute level becomes an absolute position: level 5 ml is 5 mm away from the empty end,
    // at 10 - 5 = 5 mm.
    EXPECT_DOUBLE_EQ(move.value, 5.0);
    EXPECT_DOUBLE_EQ(move.velocity, 3.0);
    EXPECT_TRUE(move.underDeviceLock);
    EXPECT_DOUBLE_EQ(pump->syringeFillLevel(), 5.0);
    EXPECT_EQ(log.count("Syringe1->setSyringeFillLevel(SyringeFillLevel = 5, Flow = 3)"), 1);

    // Dispensing counts up, from the latest command on.
    pump->dispense(1.5, 2.0);
    // The dosed volume starts again at each of these commands. It counts the 1.5 ml since level 5
    // and not the sum with the earlier filling.
    EXPECT_DOUBLE_EQ(pump->dosedVolume(), 1.5);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), 2.0);
    EXPECT_DOUBLE_EQ(pump->syringeFillLevel(), 3.5);
}

TEST_F(SyringePumpTest, FillLevelRangeWithTolerance)
{
    atLevel(2.0);
    // Dosing 2.005 ml from level 2 would end at -0.005, which the tolerance still allows. The 2.02
    // ml further down would end at -0.02 and is refused.
    pump->pumpVolume(2.005, 1.0);
    EXPECT_EQ(axis.commands().size(), 1u);
    // The accepted dosage has emptied the syringe, so the level has to be put back before the next
    // case.
    atLevel(2.0);
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        pump->pumpVolume(2.02, 1.0);
        FAIL() << "accepted";
    } catch (const Orx::CSyringeLevelOutOfRangeException& e) {
        // The exception carries the level that would have resulted, 2 - 2.02, and not the
        // requested volume. The subtraction is not exact in floating point, hence the small
        // margin.
        EXPECT_NEAR(e.value(), -0.02, 1e-12);
        EXPECT_DOUBLE_EQ(e.minimum(), 0.0);
        EXPECT_DOUBLE_EQ(e.maximum(), 10.0);
    }
    EXPECT_EQ(log.countContaining("Exception CSyringeLevelOutOfRangeException thrown - value "
                                  "-0.02 out of range [0 - 10] - Provided syringe fill level "
                                  "out of range."),
              1);
    EXPECT_THROW(pump->setSyringeFillLevel(10.5, 1.0), Orx::CSyringeLevelOutOfRangeException);
    EXPECT_EQ(axis.commands().size(), 1u);
}

// The level check and the move happen under one hold of the lock: of two
// callers that each dispense more than half of what is left, one is refused.
TEST_F(SyringePumpTest, ConcurrentDosagesCannotBothPassTheLevelCheck)
{
    // Which thread gets the lock first is up to the scheduler, so the race is repeated to give a
    // gap between check and move more chances to show.
    for (int round = 0; round < 20; ++round) {
        // Either dosage of 4 ml fits into 6 ml, but both together need 8. After the first one 2 ml
        // are left, and the second would end at -2.
        atLevel(6.0);
        // Both threads may count a refusal, so the counter has to be atomic.
        std::atomic<int> refused{0};
        auto dispense = [&] {
            // The exception must be caught inside the thread's function, because one that leaves
            // it would end the whole program through std::terminate.
            try {
                pump->pumpVolume(4.0, 10.0);
            } catch (const Orx::CSyringeLevelOutOfRangeException&) {
                ++refused;
            }
        };
        std::thread first(dispense);
        std::thread second(dispense);
        first.join();
        second.join();
        EXPECT_EQ(refused.load(), 1);
        // One dosage took effect: 6 - 4 = 2. If both had passed the check, the level would be
        // below 0.
        EXPECT_DOUBLE_EQ(pump->syringeFillLevel(), 2.0);
    }
}

TEST_F(SyringePumpTest, CanPumpVolume)
{
    // From level 4 the dosages end at -0.005 and -0.02, the fillings at 10.005 and 10.02. The
    // tolerance works the same way at both ends of the 0 to 10 ml range.
    atLevel(4.0);
    EXPECT_TRUE(pump->canPumpVolume(4.005));
    EXPECT_FALSE(pump->canPumpVolume(4.02));
    EXPECT_TRUE(pump->canPumpVolume(-6.005));
    EXPECT_FALSE(pump->canPumpVolume(-6.02));
}

TEST_F(SyringePumpTest, FlowRange)
{
    // Half full, the syringe can take the 1 ml dosages below, so a refusal there is due to the
    // flow and not to the level.
    atLevel(5.0);
    OrxTest::CLogCapture log("ExceptionLogger");
    try {
        pump->pumpVolume(1.0, -1.0);
        FAIL() << "accepted";
    } catch (const Orx::CFlowOutOfRangeException& e) {
        EXPECT_DOUBLE_EQ(e.minimum(), 0.0);
        EXPECT_DOUBLE_EQ(e.maximum(), 6000.0);
    }
    EXPECT_EQ(log.count("Exception CFlowOutOfRangeException thrown - value -1 out of range [0 - "
                        "6000] - Flow of pump Syringe1 out of range."),
              1);
    // 6001 exceeds the limit by about 1.7e-4 of its value and is refused. The 6000.01 at the end
    // exceeds it by about 1.7e-6 and passes.
    EXPECT_THROW(pump->pumpVolume(1.0, 6001.0), Orx::CFlowOutOfRangeException);
    // Comparisons with NaN are false, so a check for below minimum or above maximum alone would
    // let it through to the drive.
    EXPECT_THROW(pump->setSyringeFillLevel(1.0, std::numeric_limits<double>::quiet_NaN()),
                 Orx::CFlowOutOfRangeException);
    // Within the relative tolerance.
    pump->pumpVolume(1.0, 6000.01);
    EXPECT_EQ(axis.commands().size(), 1u);
}

TEST_F(SyringePumpTest, FlowZeroNeverStartsAnEndlessMove)
{
    atLevel(5.0);
    EXPECT_THROW(pump->pumpVolume(1.0, 0.0), Orx::CFlowOutOfRangeException);
    EXPECT_THROW(pump->setSyringeFillLevel(2.0, 0.0), Orx::CFlowOutOfRangeException);
    EXPECT_TRUE(axis.commands().empty());

    pump->pumpVolume(1.0, 2.0);
    EXPECT_THROW(pump->changeFlow(0.0), Orx::CFlowOutOfRangeException);
    // The refused change leaves the running dosage's flow as it was, and the count of one command
    // shows that the drive was not addressed either.
    EXPECT_DOUBLE_EQ(pump->targetFlow(), 2.0);
    EXPECT_EQ(axis.commands().size(), 1u);

    // generateFlow(0) stops like stopPumping.
    pump->generateFlow(0.0);
    EXPECT_EQ(axis.stopCount(), 1);
    // Asking for flow 0 ends the dosage as far as the pump's state goes, so the pump is back in
    // flow mode and a later changeFlow is treated as a generated flow.
    EXPECT_TRUE(pump->isFlowMode());
    EXPECT_DOUBLE_EQ(pump->targetFlow(), 0.0);
    EXPECT_EQ(axis.commands().size(), 1u);
    // In flow mode changeFlow(0) is a generated flow of 0: a stop.
    pump->changeFlow(0.0);
    EXPECT_EQ(axis.stopCount(), 2);
}

TEST_F(SyringePumpTest, GeneratedFlowRunsToTheEndOfTheSyringe)
{
    // The clocked fake keeps the move under way, which the checks of isPumping and of the actual
    // flow need.
    axis.setMotion(CFakeAxis::CLOCKED);
    atLevel(5.0);
    pump->generateFlow(-3.0);
    CAxisCommand move = axis.lastCommand();
    // A syringe has an end, so a generated flow is a move to that end and not an endless one.
    // Filling at -3 heads for position 0, the full syringe, and flow mode is off because there is
    // a target.
    EXPECT_EQ(move.kind, CAxisCommand::MOVE_TO_POSITION);
    EXPECT_DOUBLE_EQ(move.value, 0.0);
    EXPECT_DOUBLE_EQ(move.velocity, 3.0);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), -3.0);
    EXPECT_FALSE(pump->isFlowMode());
    EXPECT_TRUE(pump->isPumping());
    EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), -3.0);
    EXPECT_NEAR(pump->actualFlow(Orx::FLOW_MEASURED), -3.0, 1e-9);

    // changeFlow keeps the target.
    pump->changeFlow(4.0);
    move = axis.lastCommand();
    // The target stays at 0 although the new flow is positive. While a move has a target,
    // changeFlow alters its speed and not its direction.
    EXPECT_DOUBLE_EQ(move.value, 0.0);
    EXPECT_DOUBLE_EQ(move.velocity, 4.0);

    pump->stopPumping();
    EXPECT_TRUE(pump->isFlowMode());
    EXPECT_DOUBLE_EQ(pump->targetVolume(), 0.0);
    EXPECT_DOUBLE_EQ(pump->actualFlow(Orx::FLOW_TARGET), 0.0);
    EXPECT_FALSE(pump->isPumping());

    // After a stop changeFlow starts a new generated flow.
    pump->changeFlow(2.0);
    move = axis.lastCommand();
    // With no target left after the stop, the sign of the flow picks the end again: +2 dispenses,
    // so the move goes to 10 mm, the empty end.
    EXPECT_DOUBLE_EQ(move.value, 10.0);
    EXPECT_DOUBLE_EQ(move.velocity, 2.0);
    pump->stopPumpingQuickly();
    EXPECT_TRUE(pump->isFlowMode());
}

TEST_F(SyringePumpTest, FailingDriveLeavesThePreviousCommand)
{
    atLevel(5.0);
    pump->pumpVolume(1.0, 2.0);
    // The values of the accepted dosage are kept for comparison, since both failing calls have to
    // leave them untouched.
    const double target = pump->targetVolume();
    const double flow = pump->targetFlow();
    const double dosed = pump->dosedVolume();
    axis.setFailMoves(true);
    EXPECT_THROW(pump->pumpVolume(-2.0, 3.0), Orx::CDeviceAccessException);
    EXPECT_THROW(pump->setSyringeFillLevel(8.0, 3.0), Orx::CDeviceAccessException);
    EXPECT_DOUBLE_EQ(pump->targetVolume(), target);
    EXPECT_DOUBLE_EQ(pump->targetFlow(), flow);
    EXPECT_DOUBLE_EQ(pump->dosedVolume(), dosed);

    // The stop works although moves are set to fail. It brings the pump into flow mode, so the
    // next lines can show that a failed generateFlow does not leave that mode or store its flow.
    pump->stopPumping();
    EXPECT_THROW(pump->generateFlow(1.0), Orx::CDeviceAccessException);
    EXPECT_TRUE(pump->isFlowMode());
    EXPECT_DOUBLE_EQ(pump->targetFlow(), 0.0);
}

TEST_F(SyringePumpTest, SyringeChangesApplyAtOnceAndBadOnesAreRefused)
{
    Orx::CPumpSiUnits* units = pump->siUnits();
    EXPECT_DOUBLE_EQ(units->volumeToDeviceUnit(1.0), 1.0);
    pump->setSyringe(CSyringe::fromMillilitersPerMillimeter(0.5, 20.0));
    // The converter object stays the same when the syringe changes, so a pointer obtained earlier
    // remains usable and gives the new scale: 1 ml / 0.5 ml per mm = 2 mm.
    EXPECT_EQ(pump->siUnits(), units);
    EXPECT_DOUBLE_EQ(units->volumeToDeviceUnit(1.0), 2.0);
    // The drive's 10 mm of travel limit the volume before the syringe's 20 mm stroke does: 0.5
    // ml/mm * 10 mm = 5 ml.
    EXPECT_DOUBLE_EQ(pump->maximumVolume(), 5.0);

    const CSyringe bad[] = {
        CSyringe::invalid(),
        CSyringe::fromMillilitersPerMillimeter(0.0, 10.0),
        CSyringe::fromMillilitersPerMillimeter(-1.0, 10.0),
        CSyringe::fromMillilitersPerMillimeter(std::numeric_limits<double>::quiet_NaN(), 10.0),
        CSyringe::fromMillilitersPerMillimeter(std::numeric_limits<double>::infinity(), 10.0),
        CSyringe::fromMillilitersPerMillimeter(1.0, 0.0),
        CSyringe::fromMillilitersPerMillimeter(1.0, -10.0),
        CSyringe::fromInnerDiameter_mm(0.0, 10.0),
    };
    for (const CSyringe& syringe : bad) {
        EXPECT_THROW(pump->setSyringe(syringe), Orx::COutOfRangeException);
        // The syringe set above is compared after each refusal, so a bad one that was stored
        // before being checked would be noticed at once.
        EXPECT_EQ(*pump->syringe(), CSyringe::fromMillilitersPerMillimeter(0.5, 20.0));
    }
}

TEST_F(SyringePumpTest, SyringeKeys)
{
    ptree entry;
    // An entry without syringe keys is valid and keeps the present syringe.
    pump->setProperties(entry);
    EXPECT_EQ(*pump->syringe(), CSyringe::fromMillilitersPerMillimeter(1.0, 10.0));

    entry.put("SyringeMillilitersPerMillimeter", "0.25");
    entry.put("SyringeMaxPistonStroke_mm", "40");
    entry.put("MaximumForce_N", "120");
    pump->setProperties(entry);
    EXPECT_EQ(*pump->syringe(), CSyringe::fromMillilitersPerMillimeter(0.25, 40.0));
    EXPECT_DOUBLE_EQ(pump->deviceProperty(0), 120.0);

    ptree element;
    // "<xmlattr>" is the node in which Boost's property tree keeps XML attributes, so this is the
    // form a Syringe element has after parsing.
    element.put("Syringe.<xmlattr>.PistonStroke_mm", "60");
    element.put("Syringe.<xmlattr>.InnerDiameter_mm", "8");
    pump->setProperties(element);
    EXPECT_EQ(*pump->syringe(), CSyringe::fromInnerDiameter_mm(8.0, 60.0));
    // This entry has no "MaximumForce_N" key, and the force of 120 from the previous one stays in
    // effect.
    EXPECT_DOUBLE_EQ(pump->deviceProperty(0), 120.0);

    const struct
    {
        const char* key;
        const char* value;
    } refused[] = {
        {"Syringe.<xmlattr>.InnerDiameter_mm", "0"},
        {"Syringe.<xmlattr>.InnerDiameter_mm", "-8"},
        {"Syringe.<xmlattr>.PistonStroke_mm", "0"},
        {"SyringeMillilitersPerMillimeter", "0"},
        {"SyringeMaxPistonStroke_mm", "-5"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.key);
        ptree bad;
        // Attribute cases start from the complete element and have one value overwritten by put,
        // so the refusal comes from that value and not from a missing attribute. The other keys
        // are tried on an empty tree.
        if (std::string(c.key).rfind("Syringe.", 0) == 0) {
            bad = element;
        }
        bad.put(c.key, c.value);
        EXPECT_THROW(pump->setProperties(bad), Orx::COutOfRangeException);
        EXPECT_EQ(*pump->syringe(), CSyringe::fromInnerDiameter_mm(8.0, 60.0));
    }
    ptree missing;
    missing.put("Syringe.<xmlattr>.PistonStroke_mm", "60");
    // Once a Syringe element gives the stroke, the inner diameter is required too. Its absence
    // comes out as Boost's own exception and not as a range error.
    EXPECT_THROW(pump->setProperties(missing), boost::property_tree::ptree_bad_path);
}

TEST_F(SyringePumpTest, LockEventsAndEmergenciesAreTheDrives)
{
    // The pump has no lock of its own. Locking it locks the drive, so code that uses the axis
    // directly is kept out as well.
    pump->lockDeviceAccess();
    EXPECT_TRUE(axis.isLockedByCaller());
    pump->unlockDeviceAccess();
    EXPECT_FALSE(axis.isLockedByCaller());

    struct CListener : Zub::IEventListener
    {
        void deviceEvent(int id) override { ids.push_back(id); }
        std::vector<int> ids;
    } listener;
    pump->setEventListener(&listener);
    axis.emitDeviceEvent(3);
    axis.emitDeviceEvent(12);
    // Events reach the listener in order and with their ids unchanged.
    EXPECT_EQ(listener.ids, (std::vector<int>{3, 12}));

    std::vector<Orx::IDeviceInterface*> senders;
    pump->emergencyOccurred().connect(
        [&](const Zub::CEmcyMsg&, Orx::IDeviceInterface* device) { senders.push_back(device); });
    axis.emergencyOccurred()(Zub::CEmcyMsg(0x8130, 1, 0ULL), &axis);
    ASSERT_EQ(senders.size(), 1u);
    // The signal reports the drive as the sender and not the pump, so a handler connected through
    // the pump must not expect the pump's pointer.
    EXPECT_EQ(senders[0], static_cast<Orx::IDeviceInterface*>(&axis));
}

TEST(SyringePumpEventsTest, SupportedEventsTwoToNineComeFromTheDrive)
{
    CFakeAxis axis("EventDrive");
    // Ids 1 and 10 are set on the drive as well, just outside the range the pump takes over. They
    // show that the pump masks the set and does not copy it whole.
    for (int id : {1, 2, 3, 4, 5, 10})
        axis.supportedEvents().set(id);
    Orx::CSyringePumpWithDrive pump(&axis, "EventPump");
    for (int id = 2; id <= 5; ++id)
        EXPECT_TRUE(pump.supportedEvents().test(id)) << id;
    // Ids 6 to 9 lie in the range but the drive does not support them, so the pump must not claim
    // them by itself.
    for (int id = 6; id <= 9; ++id)
        EXPECT_FALSE(pump.supportedEvents().test(id)) << id;
    EXPECT_FALSE(pump.supportedEvents().test(1));
    EXPECT_FALSE(pump.supportedEvents().test(10));
}

TEST(SyringePumpEventsTest, PumpGoneBeforeItsDriveLeavesNothingBehind)
{
    CFakeAxis axis("LongDrive");
    struct CListener : Zub::IEventListener
    {
        void deviceEvent(int) override {}
    } listener;
    {
        // The inner scope destroys the pump while the axis lives on. A listener or signal
        // connection left on the axis would make the emissions below call into a dead object.
        Orx::CSyringePumpWithDrive pump(&axis, "ShortPump");
        pump.setEventListener(&listener);
    }
    // Neither reaches the destroyed pump.
    axis.emitDeviceEvent(3);
    axis.emergencyOccurred()(Zub::CEmcyMsg(0x8130, 1, 0ULL), &axis);
}

TEST_F(SyringePumpTest, ConnectSetsTheMaximumFlowProfile)
{
    // 500 rev/s² of the drive are 30000 mm/(min·s), 500 ml/s² on 1 ml/mm.
    EXPECT_NEAR(pump->maximumFlowAcceleration(), 500.0, 1e-9);
    pump->connectToDevice();
    // The maximum flow acceleration is turned back into the drive's unit on connecting: 500 ml/s²
    // on 1 ml/mm is 500 mm/s², times 60 is 30000 mm/(min·s).
    EXPECT_NEAR(axis.acceleration(), 30000.0, 1e-6);
    EXPECT_NEAR(axis.deceleration(), 30000.0, 1e-6);
}

TEST_F(SyringePumpTest, AdjustedFlowIsWhatTheDriveRealises)
{
    // Device velocity resolution: 1/60000 mm/s = 0.001 mm/min.
    EXPECT_NEAR(pump->adjustSiFlowRate(1.00004, CUnit(0, 0, 0)), 1.0, 1e-12);
    // The same flow given in ml/s comes back in ml/s, so the rounding is done in drive steps and
    // the result converted to the caller's unit.
    EXPECT_NEAR(pump->adjustSiFlowRate(1.00004 / 60.0, CUnit(-3, 68, 1)), 1.0 / 60.0, 1e-12);
}

TEST_F(SyringePumpTest, CalibrationNeedsAHomingDrive)
{
    // The fixture's axis is built without homing, which calibration depends on, so the call
    // reports an unsupported operation and finished stays false.
    EXPECT_THROW(pump->calibrate(1.0), Orx::CUnsupportedOperation);
    EXPECT_FALSE(pump->isCalibrationFinished());
}

TEST(SyringePumpCalibrationTest, CalibrationHomesTheDrive)
{
    // The second argument gives the fake axis a homing interface, without which calibrate throws.
    CFakeAxis axis("HomingDrive", true);
    ptree entry;
    entry.put("MaxVelocity", 60000);
    axis.setProperties(entry);
    Orx::CSyringePumpWithDrive pump(&axis, "HomingPump");
    pump.calibrate(2.0);
    EXPECT_EQ(axis.homing()->findHomeCalls().size(), 1u);
    // The calibration flow becomes the speed towards the homing switch: 2 ml/min at 1 ml/mm is 2
    // mm/min.
    EXPECT_DOUBLE_EQ(axis.homing()->getHomingSwitchSpeed(), 2.0);
    EXPECT_TRUE(pump.isCalibrationFinished());
    axis.homing()->setDefaultHomingMethod(35);
    pump.calibrate(0.0);
    // calibrate uses the drive's default homing method at the time of the call, so a change made
    // after the pump was built takes effect.
    EXPECT_EQ(axis.homing()->findHomeCalls().back(), 35);
    // The calibration flow is held to the pump's maximum flow, and 1e9 is far beyond what the
    // drive's configured velocity allows.
    EXPECT_THROW(pump.calibrate(1e9), Orx::CFlowOutOfRangeException);
}

TEST(SyringePumpFactoryTest, BuildsOnTheNamedDrive)
{
    CFakeAxis axis("FactoryDrive");
    Orx::CSyringePumpWithDriveFactory factory;
    // The registered type name is not the C++ class name. Entries have to use this string, so
    // renaming the class must not change it.
    EXPECT_EQ(factory.getTypeName(), "Orx::CSyringePump");
    ptree entry;
    entry.put("<xmlattr>.Name", "FactoryPump");
    entry.put("DriveDevice", "FactoryDrive");
    std::unique_ptr<Orx::IDeviceInterface> device(factory.createObject(entry));
    auto* pump = dynamic_cast<Orx::CSyringePumpWithDrive*>(device.get());
    ASSERT_NE(pump, nullptr);
    EXPECT_EQ(pump->getName(), "FactoryPump");
    EXPECT_EQ(pump->drive(), &axis);

    entry.put("DriveDevice", "NoDrive");
    // The first pump is still registered under its name, so the failing attempts use another one.
    entry.put("<xmlattr>.Name", "FactoryPump2");
    try {
        factory.createObject(entry);
        FAIL() << "built";
    } catch (const Orx::CConfigurationException& e) {
        // The start of the text is compared because the message goes on after the words checked
        // here.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Object NoDrive is not registered on this name server ", 0),
                  0u);
    }
    entry.erase("DriveDevice");
    // A missing "DriveDevice" key is a different failure from an unknown name: Boost's bad path
    // exception comes through unchanged.
    EXPECT_THROW(factory.createObject(entry), boost::property_tree::ptree_bad_path);
    // Neither failed attempt leaves its name on the name server, where it would point to a pump
    // that was not built.
    EXPECT_FALSE(Orx::IPumpInterface::NameServer.isRegistered("FactoryPump2"));
}

} // namespace
