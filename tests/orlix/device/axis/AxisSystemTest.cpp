// Tests of the operations every axis system shares: all-axes operations in
// index order under the system's lock, the plain XY move and its refusals,
// and the device cast.
#include "orlix/device/axis/IAxisSystem.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "tests/support/FakeAxis.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using OrxTest::CAxisCommand;
using OrxTest::CFakeAxis;

// Counts how often it is asked whether it reached its target.
class CCountingAxis : public CFakeAxis
{
public:
    using CFakeAxis::CFakeAxis;
    // Counts the query before handing it on, so the answer is the one the fake axis would give by
    // itself.
    bool isTargetPosReached() override
    {
        ++targetQueries;
        return CFakeAxis::isTargetPosReached();
    }
    int targetQueries = 0;
};

// An axis system that is also a device, which is what the shared operations need to take the lock.
// It owns its axes, and the pointers from axisAt() and fake() are valid only while the system
// lives. An index out of range throws std::out_of_range from at().
class CTestAxisSystem : public Orx::IAxisSystem, public Orx::IDeviceInterface
{
public:
    CTestAxisSystem(const std::string& name, int axes)
        : Orx::IAxisSystem(name), Orx::IDeviceInterface(name)
    {
        for (int i = 0; i < axes; ++i) {
            // The system name as prefix keeps the axis names of two systems in the same test
            // apart. The maximum velocity is in device units: 60000 / 1000 is 60 rpm, or 1 mm/s at
            // one revolution per millimetre, and axis 1 gets twice that.
            auto axis = std::make_unique<CCountingAxis>(name + "_axis" + std::to_string(i));
            boost::property_tree::ptree entry;
            // 1 mm/s and 2 mm/s maximum velocity.
            entry.put("MaxVelocity", 60000 * (i + 1));
            axis->setProperties(entry);
            m_axes.push_back(std::move(axis));
        }
    }

    int axisNumber() const override { return static_cast<int>(m_axes.size()); }
    Orx::IAxisInterface* axisAt(int index) const override { return m_axes.at(index).get(); }
    CCountingAxis* fake(int index) const { return m_axes.at(index).get(); }
    void findHome() override {}
    bool isHomingAttained() const override { return false; }
    void stopMovement() override {}

    void lockDeviceAccess() const override
    {
        // The count is raised after the lock is held, so the mutex protects it too. It counts
        // locks taken and does not go down on unlock.
        m_lock.lock();
        ++lockCount;
    }
    void unlockDeviceAccess() const override { m_lock.unlock(); }
    void connectToDevice() override {}
    std::uint32_t readLastDevErr() override { return 0; }
    std::string getDevErrMsg(std::uint32_t) const override { return std::string(); }
    Orx::IObjectDictionaryInterface* getObjectDictionaryInterface() override { return nullptr; }

    mutable int lockCount = 0;

private:
    // Recursive, so a thread that already holds the lock can take it again in a nested call
    // without deadlocking.
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<CCountingAxis>> m_axes;
};

// Returns the code of a device access exception, or 0 if the call returns normally. An exception
// of another type passes through and fails the calling test.
int errorCodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Orx::CDeviceAccessException& e) {
        return e.getErrorCode();
    }
    return 0;
}

TEST(AxisSystemTest, XYMoveAtAFractionOfEachAxisMaximumCappedAtOne)
{
    CTestAxisSystem system("XY1", 3);
    // The factor applies to each axis's own maximum: 0.5 × 1 mm/s for X and 0.5 × 2 mm/s for Y.
    // The third axis must get no command.
    system.moveToPositionXY(Orx::CPoint(3.0, 4.0), 0.5);
    EXPECT_DOUBLE_EQ(system.fake(0)->lastCommand().value, 3.0);
    EXPECT_DOUBLE_EQ(system.fake(0)->lastCommand().velocity, 0.5);
    EXPECT_DOUBLE_EQ(system.fake(1)->lastCommand().value, 4.0);
    EXPECT_DOUBLE_EQ(system.fake(1)->lastCommand().velocity, 1.0);
    EXPECT_TRUE(system.fake(2)->commands().empty());

    // A factor slightly above 1 is accepted but capped: the axes get 1.0 and 2.0 mm/s, not 1.0005
    // and 2.001. The next test shows that 1.002 is already refused.
    system.moveToPositionXY(Orx::CPoint(1.0, 2.0), 1.0005);
    EXPECT_DOUBLE_EQ(system.fake(0)->lastCommand().velocity, 1.0);
    EXPECT_DOUBLE_EQ(system.fake(1)->lastCommand().velocity, 2.0);
    EXPECT_GT(system.lockCount, 0);
}

TEST(AxisSystemTest, XYMoveRefusalsComeBeforeAnyMove)
{
    CTestAxisSystem system("XY2", 2);
    OrxTest::CLogCapture log("ExceptionLogger");
    for (double factor : {1.002, 0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(factor);
        EXPECT_EQ(errorCodeOf([&] { system.moveToPositionXY(Orx::CPoint(1, 1), factor); }), 22);
    }
    // Both command lists must be empty: a check made after the X axis had started would leave the
    // machine halfway through a refused move.
    EXPECT_TRUE(system.fake(0)->commands().empty());
    EXPECT_TRUE(system.fake(1)->commands().empty());
    EXPECT_EQ(log.countContaining("Exception CDeviceAccessException thrown: Error 0x16 (22d)"), 4);

    // Too few axes is reported first, whatever the factor.
    CTestAxisSystem single("X1", 1);
    EXPECT_EQ(errorCodeOf([&] { single.moveToPositionXY(Orx::CPoint(1, 1), 0.0); }), 95);
    EXPECT_EQ(errorCodeOf([&] { single.moveToPositionXY(Orx::CPoint(1, 1), 1.0); }), 95);
    EXPECT_TRUE(single.fake(0)->commands().empty());
    // This system has enough axes for a move, yet reading the XY position through the shared base
    // operation is still refused with 95.
    EXPECT_EQ(errorCodeOf([&] { system.actualPositionXY(); }), 95);
}

TEST(AxisSystemTest, TargetReachedStopsAtTheFirstMovingAxis)
{
    CTestAxisSystem system("XY3", 3);
    EXPECT_TRUE(system.isTargetReached());
    // Clocked motion keeps the axis under way after the command, so it reports that its target is
    // not reached.
    system.fake(1)->setMotion(CFakeAxis::CLOCKED);
    system.fake(1)->moveWithVelocity(1.0);
    // The first isTargetReached() has already queried the axes, so the counters go back to 0
    // before the call that is measured. Axis 0 answers yes, axis 1 answers no, and axis 2 is not
    // asked any more.
    for (int i = 0; i < 3; ++i)
        system.fake(i)->targetQueries = 0;
    EXPECT_FALSE(system.isTargetReached());
    EXPECT_EQ(system.fake(0)->targetQueries, 1);
    EXPECT_EQ(system.fake(1)->targetQueries, 1);
    EXPECT_EQ(system.fake(2)->targetQueries, 0);

    // With no axis to say otherwise, the target counts as reached.
    CTestAxisSystem empty("XY0", 0);
    EXPECT_TRUE(empty.isTargetReached());
}

TEST(AxisSystemTest, EnableClearsFaultsFirstAndDisableReachesEveryAxis)
{
    CTestAxisSystem system("XY4", 2);
    system.fake(0)->setFault(true);
    // Axis 1 had no fault but is cleared as well, so the count is 1 on both axes. The explicit
    // clearFault() further down raises it to 2.
    system.enableDrives();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(system.fake(i)->isInFaultState());
        EXPECT_EQ(system.fake(i)->clearFaultCount(), 1);
        EXPECT_TRUE(system.fake(i)->isEnabled());
    }
    system.disableDrives();
    EXPECT_FALSE(system.fake(0)->isEnabled());
    EXPECT_FALSE(system.fake(1)->isEnabled());
    system.clearFault();
    EXPECT_EQ(system.fake(1)->clearFaultCount(), 2);
}

// Derives from the axis system alone, so the cast to a device has nothing to find.
class CNoDeviceSystem : public Orx::IAxisSystem
{
public:
    CNoDeviceSystem() : Orx::IAxisSystem("NoDevice") {}
    int axisNumber() const override { return 0; }
    Orx::IAxisInterface* axisAt(int) const override { return nullptr; }
    void findHome() override {}
    bool isHomingAttained() const override { return false; }
    void stopMovement() override {}
};

TEST(AxisSystemTest, SystemThatIsNoDeviceCannotBeLocked)
{
    CNoDeviceSystem system;
    OrxTest::CLogCapture log("ExceptionLogger");
    // The message is compared in full, including the two spaces after "interface".
    const std::string text = "Cannot cast IAxisSystem interface  to a valid IDeviceInterface";
    try {
        system.device();
        FAIL() << "cast accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), text);
    }
    EXPECT_EQ(log.count("Exception std::runtime_error thrown: " + text), 1);
    // Even without axes the call throws, because the lock needs the device before the loop over
    // the axes can begin.
    EXPECT_THROW(system.isTargetReached(), std::runtime_error);
}

TEST(AxisSystemTest, NameServerHoldsSystemsByName)
{
    CTestAxisSystem system("Gantry", 2);
    EXPECT_EQ(Orx::IAxisSystem::NameServer.lookup("Gantry"), &system);
    // The refused second system must not remove the entry of the first, which the lookup after it
    // confirms.
    EXPECT_THROW(CTestAxisSystem("Gantry", 0), Orx::CConfigurationException);
    EXPECT_EQ(Orx::IAxisSystem::NameServer.lookup("Gantry"), &system);
}

} // namespace
