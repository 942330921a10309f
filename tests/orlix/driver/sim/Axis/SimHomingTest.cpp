// Homing waits 2000 ms on a timer: the restart case steps a clock of its own
// to the due times, the others wait real seconds.
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/Axis/SimAxisFactory.h"
#include "orlix/driver/sim/Axis/SimHomingInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedAlarmClock.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using Orx::CSimAxis;
using OrxTest::CLogCapture;
using OrxTest::CSteppedAlarmClock;
using namespace std::chrono_literals;
using OrxTest::waitFor;

const std::chrono::milliseconds kHomingLimit(15000);

class SimHoming : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        boost::property_tree::ptree entry = OrxTest::deviceEntry("X", "Orx::CSimAxis");
        entry.put("PositionUnitsPerRevolution", 2048);
        entry.put("VelocityUnitsPerRPM", 1000);
        device.reset(Orx::CSimAxisFactory().createObject(entry));
        axis = dynamic_cast<CSimAxis*>(device.get());
        ASSERT_NE(nullptr, axis);
        homing = axis->homingInterface();
        ASSERT_NE(nullptr, homing);
    }
    void TearDown() override
    {
        device.reset();
        CSimTestBase::TearDown();
    }

    std::unique_ptr<Orx::IDeviceInterface> device;
    CSimAxis* axis = nullptr;
    Orx::IHomingInterface* homing = nullptr;
};

TEST_F(SimHoming, ARunEndsAtDevicePositionZeroWhateverTheSettings)
{
    EXPECT_TRUE(homing->isHomingAttained());
    simBus()->connect();
    axis->restorePositionCounter(5000);
    homing->setHomingOffset(5.0);
    homing->setHomingMethod(17);
    homing->setHomingIndexSpeed(3.0);
    EXPECT_EQ(1000.0, homing->getHomingSwitchSpeed());
    homing->setHomingSwitchSpeed(20.0);
    EXPECT_EQ(20.0, homing->getHomingSwitchSpeed());

    homing->findHome(35);
    EXPECT_FALSE(homing->isHomingAttained());
    ASSERT_TRUE(waitFor([&] { return homing->isHomingAttained(); }, kHomingLimit));
    EXPECT_EQ(0, axis->readDevicePositionCounter());
    EXPECT_TRUE(axis->isStopped());
    EXPECT_EQ(5.0, homing->getHomingOffset());
}

// On a clock the test steps: the due time each run arms is read exactly,
// and the homing must be attained on the one alarm at that time, however
// late the timer's thread runs.
TEST_F(SimHoming, ASecondFindHomeRestartsTheWait)
{
    auto* simHoming = dynamic_cast<Orx::CSimHomingInterface*>(homing);
    ASSERT_NE(nullptr, simHoming);
    auto clock = std::make_shared<CSteppedAlarmClock>();
    simHoming->setAlarmClock(clock);
    simBus()->connect();
    axis->restorePositionCounter(5000);
    homing->findHome();
    EXPECT_EQ(clock->waitForSleeper(), CSteppedAlarmClock::at(2000ms));
    // Halfway through the first wait, a second call arms 2000 ms from then,
    // not what was left of the first.
    clock->advanceTo(CSteppedAlarmClock::at(1000ms));
    homing->findHome();
    EXPECT_THROW(simHoming->setAlarmClock(nullptr), std::logic_error) << "a run is pending";
    // Moved on to the first call's due time, the clock finds the wait armed
    // for the new one and no alarm in between.
    clock->advanceTo(CSteppedAlarmClock::at(2000ms));
    EXPECT_EQ(clock->waitForSleeper(), CSteppedAlarmClock::at(3000ms));
    EXPECT_FALSE(homing->isHomingAttained());
    EXPECT_EQ(5000, axis->readDevicePositionCounter());
    clock->advanceTo(CSteppedAlarmClock::at(3000ms));
    ASSERT_TRUE(waitFor([&] { return homing->isHomingAttained(); }, kHomingLimit));
    EXPECT_EQ(0, axis->readDevicePositionCounter());
}

TEST_F(SimHoming, IsRefusedWhileTheBusIsDown)
{
    EXPECT_THROW(homing->findHome(), Orx::CDeviceAccessException);
    EXPECT_THROW(homing->findHome(1), Orx::CDeviceAccessException);
    EXPECT_TRUE(homing->isHomingAttained());
}

TEST_F(SimHoming, ABusLostDuringTheRunLeavesTheHomingNotAttained)
{
    simBus()->connect();
    axis->restorePositionCounter(5000);
    CLogCapture sim("SimLogger");
    homing->findHome();
    simBus()->disconnect();
    ASSERT_TRUE(waitFor([&] { return sim.countContaining("homing ended without zeroing") == 1; },
                        kHomingLimit));
    EXPECT_FALSE(homing->isHomingAttained());
    simBus()->connect();
    EXPECT_EQ(5000, axis->readDevicePositionCounter());
}

TEST_F(SimHoming, DestroyingTheAxisDuringARunIsSafe)
{
    simBus()->connect();
    homing->findHome();
    device.reset();
    axis = nullptr;
    // The axis and its I/O left their name servers, so the name is free again.
    EXPECT_FALSE(Orx::IAxisInterface::NameServer.isRegistered("X"));
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("XAnalogIn"));
    CSimAxis again("X");
    EXPECT_TRUE(again.homingInterface()->isHomingAttained());
}

} // namespace
