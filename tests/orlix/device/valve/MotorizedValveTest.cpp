// The motorized valve on the fake axis: positions in revolutions, matching
// the axis position, switching, homing on a thread of the valve's own,
// restoring the counter, configuration and factory.
#include "orlix/device/valve/MotorizedValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface_p.h"
#include "tests/orlix/device/valve/ValveTestSupport.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace MotorizedValveTests {

using namespace OrxTest;
namespace pt = boost::property_tree;
using Orx::SiUnits::CUnit;

namespace {

// It has to exceed the 5000 ms that the valve waits for homing, since one test sits out that whole
// wait before its log line appears.
constexpr auto kGenerous = std::chrono::seconds(20);

// Homing that is attained only when the test says so.
class CDemandHoming : public Orx::IHomingInterface
{
public:
    void setHomingSwitchSpeed(double) override {}
    double getHomingSwitchSpeed() override { return 0.0; }
    void setHomingIndexSpeed(double) override {}
    void setHomingOffset(double) override {}
    double getHomingOffset() override { return 0.0; }
    // The method is stored before the count goes up, so a thread that sees the new count also sees
    // the method that belongs to it.
    void findHome(int method) override { m_lastMethod = method; ++m_calls; }
    void findHome() override { m_lastMethod = -1; ++m_calls; }
    void setHomingMethod(int) override {}
    bool isHomingAttained() override { return m_attained; }

    void attain() { m_attained = true; }
    int calls() const { return m_calls; }
    // The method of the last call, -1 for the method set before.
    int lastMethod() const { return m_lastMethod; }

private:
    // These are atomic because the test thread sets and reads them while the valve's homing thread
    // may be asking for the same state.
    std::atomic<bool> m_attained{false};
    std::atomic<int> m_calls{0};
    std::atomic<int> m_lastMethod{0};
};

// A fake axis that can restore its counter and homes on demand.
class CValveAxis : public CFakeAxis
{
public:
    explicit CValveAxis(const std::string& name) : CFakeAxis(name)
    {
        // The axis only borrows this pointer; the homing object stays a member of this class.
        privatePart()->homingInterface = &homing;
    }
    // Members are destroyed before the base class, so without this reset the base destructor would
    // run with a pointer to a homing object that is already gone.
    ~CValveAxis() override { privatePart()->homingInterface = nullptr; }

    // Besides recording the value it moves the fake's raw counter, so a position read afterwards
    // reflects the restored counter.
    void restorePositionCounter(int counter) override
    {
        restored.push_back(counter);
        setRawCounter(counter);
    }

    CDemandHoming homing;
    std::vector<int> restored;
};

// The XML comment between the entries must not count as a position: the list yields three, with
// indexes 0 to 2.
const std::string kPositions = "<Positions><P>0.0</P><!-- half --><P>0.25</P><P>0.5</P></Positions>";

class MotorizedValveTest : public ::testing::Test
{
protected:
    // 10000 device units per revolution; at most 600 rpm; referenced to
    // home when it has an absolute encoder.
    void configureAxis(const std::string& extra = "", bool absolute = true)
    {
        // Only the encoder flag varies with the argument. Without an absolute encoder the axis
        // counts as unreferenced, and a new valve then reports -2 instead of comparing positions.
        m_axis.setProperties(deviceEntry(std::string("<PositionUnitsPerRevolution>10000"
                                         "</PositionUnitsPerRevolution>"
                                         "<VelocityUnitsPerRPM>1</VelocityUnitsPerRPM>"
                                         "<MaxVelocity>600</MaxVelocity>"
                                         "<MaxAcceleration>50</MaxAcceleration>"
                                         "<AxisFlags AbsoluteEncoder=\"") +
                                             (absolute ? "true" : "false") + "\"/>" + extra,
                                         "Drive"));
    }

    // The input index is 2 on purpose, unlike the default index 1 of VALVE_IN. The axis must
    // outlive the returned valve, which refers to it by the name "Drive".
    std::unique_ptr<Orx::CMotorizedValve> valve(const std::string& extra = "",
                                                const std::string& positions = kPositions)
    {
        auto valve = std::make_unique<Orx::CMotorizedValve>("MV");
        valve->setProperties(deviceEntry("<DriveDevice>Drive</DriveDevice>" + positions +
                                             "<InputPositionIndex>2</InputPositionIndex>"
                                             "<OutputPositionIndex>0</OutputPositionIndex>" +
                                             extra,
                                         "MV"));
        return valve;
    }

    // The axis position in device units for a position in revolutions.
    void standAt(double revolutions)
    {
        // The conversion uses the axis configuration, so configureAxis has to come first. With
        // 10000 units per revolution, 0.25 becomes 2500; the cast drops any fraction of a unit.
        m_axis.setRawCounter(static_cast<std::int32_t>(m_axis.toDevicePosition(revolutions)));
    }

    // Setting the accelerations on connecting leaves this false; a commanded move makes it true.
    bool moved() const { return !m_axis.commands().empty(); }

    // As a fixture member it outlives the valves local to the test bodies, whose homing threads
    // may still be using it.
    CValveAxis m_axis{"Drive"};
};

TEST_F(MotorizedValveTest, TheAxisCountsInRevolutionsAndRevolutionsPerMinute)
{
    configureAxis();
    auto v = valve();
    EXPECT_EQ(CUnit(0, 254, 1), m_axis.readSiUnits()->positionUnit());
    EXPECT_EQ(CUnit(0, 254, 60), m_axis.readSiUnits()->velocityUnit());
    EXPECT_EQ(3, v->numberOfValvePositions());
    EXPECT_EQ(&m_axis, v->drive());
    EXPECT_EQ(2, v->inputPositionIndex());
    EXPECT_EQ(0, v->outputPositionIndex());
    // The indexes do not change the named positions.
    EXPECT_EQ(1, v->namedPositionIndex(Orx::VALVE_IN));
    EXPECT_EQ(0, v->namedPositionIndex(Orx::VALVE_OUT));
    EXPECT_TRUE(v->isSwitchingPositionReached());
}

// The expected results fit a tolerance relative to the listed position: a thousandth of it plus
// half a device unit, here 0.00005. At 0.25 that is 0.0003, so 0.2502 matches and 0.251 does not.
// At 0.5 it is 0.00055, which admits 0.49951, set as 4995 units. At 0.0 only the half unit
// remains, so 0.0001 is already too far.
TEST_F(MotorizedValveTest, AnAxisPositionMatchesWithinAThousandthAndHalfADeviceUnit)
{
    configureAxis();
    struct Case
    {
        double axis;
        int position;
    };
    for (const Case& c : {Case{0.2502, 1}, Case{0.251, -1}, Case{0.0, 0}, Case{0.49951, 2},
                          Case{0.0001, -1}}) {
        standAt(c.axis);
        // Each case needs a new valve, because a valve that found no match does not compare again
        // until it is switched.
        auto v = valve();
        EXPECT_EQ(c.position, v->actualValvePosition()) << "axis at " << c.axis;
    }
}

TEST_F(MotorizedValveTest, APositionBetweenTwoDeviceUnitsStillMatches)
{
    // 2048 units per revolution: 0.05 revolutions is 102.4 units.
    m_axis.setProperties(deviceEntry("<AxisFlags AbsoluteEncoder=\"true\"/>", "Drive"));
    // 102 units are about 0.0498 revolutions, roughly 0.0002 from the listed 0.05. A thousandth of
    // 0.05 is only 0.00005, so it is the half unit, about 0.00024, that makes this match.
    m_axis.setRawCounter(102);
    auto v = valve("", "<Positions><P>0.0</P><P>0.05</P></Positions>");
    EXPECT_EQ(1, v->actualValvePosition());
}

TEST_F(MotorizedValveTest, NoMatchIsNotComparedAgainUntilASwitch)
{
    configureAxis();
    standAt(0.3);
    auto v = valve();
    EXPECT_EQ(-1, v->actualValvePosition());
    standAt(0.5);
    // The axis now stands exactly on position 2, yet the earlier result is kept. Moving the axis
    // behind the valve's back does not refresh it.
    EXPECT_EQ(-1, v->actualValvePosition());
    v->switchToPosition(2);
    EXPECT_EQ(2, v->actualValvePosition());
}

TEST_F(MotorizedValveTest, AnUnreferencedAxisLeavesThePositionUnknown)
{
    configureAxis("", false);
    standAt(0.25);
    auto v = valve();
    EXPECT_EQ(-2, v->actualValvePosition());
    // toggle from an unknown position goes to 0.
    v->toggle();
    EXPECT_EQ(0, v->actualValvePosition());
    v->toggle();
    v->toggle();
    v->toggle();
    EXPECT_EQ(0, v->actualValvePosition());
    ASSERT_EQ(4u, m_axis.commands().size());
    EXPECT_EQ(0.5, m_axis.commands()[2].value);
    EXPECT_EQ(0.0, m_axis.commands()[3].value);
}

TEST_F(MotorizedValveTest, SwitchingMovesUnderTheDeviceLockAtTheSwitchingVelocity)
{
    configureAxis();
    standAt(0.0);
    auto v = valve("<SwitchingVelocity>30</SwitchingVelocity>");
    v->connectToDevice();
    EXPECT_DOUBLE_EQ(m_axis.maxAcceleration(), m_axis.acceleration());
    EXPECT_DOUBLE_EQ(m_axis.maxAcceleration(), m_axis.deceleration());
    // The absolute axis stands at 0.0, so position 0 is recognised as current and no command is
    // sent.
    v->switchToPosition(0);
    EXPECT_FALSE(moved());
    v->switchToPosition(2);
    const CAxisCommand command = m_axis.lastCommand();
    EXPECT_EQ(CAxisCommand::MOVE_TO_POSITION, command.kind);
    EXPECT_EQ(0.5, command.value);
    EXPECT_EQ(30.0, command.velocity);
    // The fake notes with each command whether the device lock was held, which proves that the
    // valve locks around the move itself.
    EXPECT_TRUE(command.underDeviceLock);
    EXPECT_EQ(2, v->actualValvePosition());
}

TEST_F(MotorizedValveTest, WithoutSwitchingVelocityTheAxisMaximumIsUsed)
{
    configureAxis();
    auto v = valve();
    v->connectToDevice();
    v->switchToPosition(1);
    EXPECT_DOUBLE_EQ(m_axis.maxVelocity(), m_axis.lastCommand().velocity);
    EXPECT_DOUBLE_EQ(600.0, m_axis.lastCommand().velocity);
}

// The exception's maximum is the number of positions, 3, although the highest valid index is 2.
// Both attempts must be logged and neither may reach the axis.
TEST_F(MotorizedValveTest, APositionOutsideTheListMovesNothing)
{
    configureAxis();
    auto v = valve();
    CLogCapture exceptions("ExceptionLogger");
    for (int position : {-1, 3}) {
        try {
            v->switchToPosition(position);
            ADD_FAILURE() << position;
        } catch (const Orx::COutOfRangeException& e) {
            EXPECT_EQ(3.0, e.maximum());
        }
    }
    EXPECT_EQ(2, exceptions.countContaining("Valve position index out of range."));
    EXPECT_FALSE(moved());
}

TEST_F(MotorizedValveTest, RestoringSetsTheCounterWithPolarityAndOffsetWithoutAMove)
{
    configureAxis("<PositionPolarity>-1</PositionPolarity><PositionOffset>100</PositionOffset>");
    auto v = valve();
    // The first argument is the start position, the second the method: 1 restores the counter, 0
    // homes. Position 2 is 0.5 revolutions or 5000 units; polarity -1 and offset 100 turn that
    // into -5000 + 100 = -4900.
    v->initializeHardware(2, 1);
    ASSERT_EQ(std::vector<int>{-4900}, m_axis.restored);
    EXPECT_DOUBLE_EQ(0.5, m_axis.actualPosition());
    EXPECT_EQ(2, v->actualValvePosition());
    EXPECT_FALSE(moved());
    // The index is checked before the counter is touched, so the number of restores stays at one.
    EXPECT_THROW(v->initializeHardware(3, 1), std::out_of_range);
    EXPECT_EQ(1u, m_axis.restored.size());
}

TEST_F(MotorizedValveTest, AnAxisThatCannotRestoreRaisesItsOwnError)
{
    // This axis lacks the restorePositionCounter override of CValveAxis, so the base class refuses
    // and the valve lets that exception through.
    CFakeAxis plain("Plain");
    plain.setProperties(deviceEntry("", "Plain"));
    auto v = std::make_unique<Orx::CMotorizedValve>("MV");
    v->setProperties(deviceEntry("<DriveDevice>Plain</DriveDevice>" + kPositions +
                                     "<InputPositionIndex>1</InputPositionIndex>"
                                     "<OutputPositionIndex>0</OutputPositionIndex>",
                                 "MV"));
    EXPECT_THROW(v->initializeHardware(0, 1), Orx::CUnsupportedOperation);
}

// The method is checked first: a refused one must neither start homing nor move the axis.
TEST_F(MotorizedValveTest, AnUnknownMethodIsRefused)
{
    configureAxis();
    auto v = valve();
    CLogCapture exceptions("ExceptionLogger");
    try {
        v->initializeHardware(0, 2);
        ADD_FAILURE() << "method 2 accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Valve initialization method 2 not supported.", e.what());
    }
    EXPECT_EQ(1, exceptions.count("Exception std::invalid_argument thrown: Valve initialization "
                                  "method 2 not supported."));
    EXPECT_EQ(0, m_axis.homing.calls());
    EXPECT_FALSE(moved());
}

TEST_F(MotorizedValveTest, HomingThenSwitchingToTheStartPosition)
{
    configureAxis();
    standAt(0.0);
    auto v = valve();
    v->connectToDevice();
    EXPECT_EQ(0, v->actualValvePosition());
    // The call starts homing itself and returns without waiting for it; only the wait and the
    // final switch run on the valve's thread. That is why the count can be checked at once.
    v->initializeHardware(1, 0);
    EXPECT_EQ(1, m_axis.homing.calls());
    // No HomingMethod is configured, so the overload without an argument is used, which the fake
    // records as -1.
    EXPECT_EQ(-1, m_axis.homing.lastMethod());
    EXPECT_FALSE(moved());
    m_axis.homing.attain();
    ASSERT_TRUE(waitFor([&] { return moved(); }, kGenerous));
    const CAxisCommand command = m_axis.lastCommand();
    EXPECT_EQ(0.25, command.value);
    EXPECT_TRUE(command.underDeviceLock);
    EXPECT_EQ(1, v->actualValvePosition());
}

TEST_F(MotorizedValveTest, AConfiguredHomingMethodIsUsed)
{
    configureAxis("<HomingMethod>35</HomingMethod>");
    auto v = valve();
    // Attaining beforehand works because findHome in the fake does not clear the flag, so the wait
    // can end at its first check.
    m_axis.homing.attain();
    v->initializeHardware(2, 0);
    EXPECT_EQ(35, m_axis.homing.lastMethod());
    ASSERT_TRUE(waitFor([&] { return moved(); }, kGenerous));
    EXPECT_EQ(0.5, m_axis.lastCommand().value);
}

TEST_F(MotorizedValveTest, HomingNotAttainedInTimeLeavesTheValveUnswitched)
{
    // Without an absolute encoder the position stays -2 unless a switch succeeds, so the final
    // check tells whether one took place.
    configureAxis("", false);
    CLogCapture device("OrxDeviceLogger");
    auto v = valve();
    v->initializeHardware(1, 0);
    ASSERT_TRUE(waitFor([&] { return device.countContaining("not attained within 5000 ms") == 1; },
                        kGenerous));
    // Homing attained after the timeout must have no effect, because the wait has already been
    // given up.
    m_axis.homing.attain();
    EXPECT_EQ(-2, v->actualValvePosition());
    EXPECT_FALSE(moved());
}

TEST_F(MotorizedValveTest, AFailingFinalSwitchIsLoggedAndLeavesThePositionUnknown)
{
    configureAxis("", false);
    CLogCapture device("OrxDeviceLogger");
    auto v = valve();
    m_axis.homing.attain();
    // Position 7 is not in the list, but with homing the call does not throw. The failure arises
    // in the switch after homing, on the valve's thread, where it can only be logged.
    v->initializeHardware(7, 0);
    ASSERT_TRUE(waitFor([&] { return device.countContaining("not switched after homing") == 1; },
                        kGenerous));
    EXPECT_EQ(-2, v->actualValvePosition());
    EXPECT_FALSE(moved());
}

TEST_F(MotorizedValveTest, ANewHomingReplacesTheWaitUnderWay)
{
    configureAxis();
    auto v = valve();
    v->initializeHardware(1, 0);
    v->initializeHardware(2, 0);
    m_axis.homing.attain();
    ASSERT_TRUE(waitFor([&] { return moved(); }, kGenerous));
    // Destroying the valve ends its homing thread, so no command can arrive after this point. Had
    // the first wait survived, a second command, to 0.25, could have shown up.
    v.reset();
    ASSERT_EQ(1u, m_axis.commands().size());
    EXPECT_EQ(0.5, m_axis.lastCommand().value);
}

TEST_F(MotorizedValveTest, DestroyingTheValveEndsAHomingWait)
{
    configureAxis();
    auto v = valve();
    v->initializeHardware(1, 0);
    const auto start = std::chrono::steady_clock::now();
    v.reset();
    // Homing is never attained here, so a destructor that sat out the wait would take at least
    // HOMING_WAIT_MS.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(Orx::CMotorizedValve::HOMING_WAIT_MS));
    // If the thread were still waiting, this would release it and cause a move.
    m_axis.homing.attain();
    EXPECT_FALSE(moved());
}

TEST_F(MotorizedValveTest, MissingOrUnknownKeysFail)
{
    configureAxis();
    const std::string indexes = "<InputPositionIndex>1</InputPositionIndex>"
                                "<OutputPositionIndex>0</OutputPositionIndex>";
    Orx::CMotorizedValve v("MV");
    EXPECT_THROW(v.setProperties(deviceEntry(kPositions + indexes, "MV")), pt::ptree_bad_path);
    // The entry also lacks the positions and indexes, but the unknown drive is reported first, so
    // the drive is resolved before those keys are read.
    EXPECT_THROW(v.setProperties(deviceEntry("<DriveDevice>Nowhere</DriveDevice>", "MV")),
                 Orx::CConfigurationException);
    EXPECT_THROW(v.setProperties(deviceEntry("<DriveDevice>Drive</DriveDevice>" + indexes, "MV")),
                 pt::ptree_bad_path);
    Orx::CMotorizedValve w("MW");
    // 300 is a well-formed number, yet it is refused as bad data because it lies outside the range
    // an index can take.
    EXPECT_THROW(w.setProperties(deviceEntry("<DriveDevice>Drive</DriveDevice>" + kPositions +
                                                 "<InputPositionIndex>300</InputPositionIndex>"
                                                 "<OutputPositionIndex>0</OutputPositionIndex>",
                                             "MW")),
                 pt::ptree_bad_data);
}

TEST_F(MotorizedValveTest, DeviceCallsGoToTheAxisDevice)
{
    configureAxis();
    auto v = valve();
    v->lockDeviceAccess();
    // The lock belongs to the calling thread, so the check has to run on the thread that took it,
    // and each lock needs its unlock.
    EXPECT_TRUE(m_axis.isLockedByCaller());
    v->unlockDeviceAccess();
    EXPECT_FALSE(m_axis.isLockedByCaller());
    EXPECT_EQ(0u, v->readLastDevErr());
    EXPECT_EQ(nullptr, v->getObjectDictionaryInterface());
    EXPECT_EQ(m_axis.getBus(), v->getBus());
}

TEST_F(MotorizedValveTest, FactoryBuildsTheValve)
{
    Orx::CMotorizedValveFactory factory;
    EXPECT_EQ("Orx::CMotorizedValve", factory.getTypeName());
    // The caller owns the created object. An entry with nothing but a name is enough, since the
    // drive and position keys are not required until setProperties.
    std::unique_ptr<Orx::IDeviceInterface> built(factory.createObject(deviceEntry("", "Built")));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CMotorizedValve*>(built.get()));
    EXPECT_EQ("Built", built->getName());
}

} // namespace

} // namespace MotorizedValveTests
