// A configuration folder with a simulated axis, multi-I/O devices and
// buffered inputs, opened and connected as a client would. The axis moves in
// whole wall-clock seconds and homing waits 2 s, so this takes real seconds.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/BufferedAnalogInChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/StdVectorSampleBuffer.h"
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDevice.h"
#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Orx::CEnvironment;
using OrxTest::waitFor;

const std::chrono::milliseconds kLong(15000);

template <class T> T* lookup(const std::string& name)
{
    return T::NameServer.lookup(name);
}

// The size of the block a channel's buffer holds, and its values.
std::vector<double> heldBlock(Orx::CBufferedAnalogInChannel* channel)
{
    auto buffer = std::dynamic_pointer_cast<Orx::CStdVectorSampleBuffer>(channel->sampleBuffer());
    if (!buffer)
        return {};
    buffer->beginAccess();
    const gsl::span<const double> samples = buffer->samples();
    std::vector<double> copy(samples.begin(), samples.end());
    buffer->endAccess();
    return copy;
}

class SimMotionConfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/sim_motion");
        CEnvironment::getInstance()->connect();
        axis = dynamic_cast<Orx::CSimAxis*>(lookup<Orx::IAxisInterface>("Lift"));
        ASSERT_NE(nullptr, axis);
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    Orx::CSimAxis* axis = nullptr;
};

TEST_F(SimMotionConfiguration, TheAxisMovesInWholeSecondStepsAndHomesToZero)
{
    // 2048 units per revolution, 1000 velocity units per rpm, 1 mm a
    // revolution: 1 mm/s is 60 rpm, 2048 units a second.
    axis->moveToPos(3000.0 / 2048.0, 1.0);
    std::set<int> seen;
    ASSERT_TRUE(waitFor(
        [&] {
            // Asked first, so that the last position seen is the one the
            // axis stands at once it has reached its target.
            const bool reached = axis->isTargetPosReached();
            seen.insert(axis->readDevicePositionCounter());
            return reached;
        },
        kLong));
    EXPECT_EQ((std::set<int>{0, 2048, 3000}), seen);

    axis->homingInterface()->findHome();
    EXPECT_FALSE(axis->homingInterface()->isHomingAttained());
    ASSERT_TRUE(waitFor([&] { return axis->homingInterface()->isHomingAttained(); }, kLong));
    EXPECT_EQ(0, axis->readDevicePositionCounter());
}

TEST_F(SimMotionConfiguration, ChannelsReachTheAxisAndMultiIoObjects)
{
    EXPECT_TRUE(lookup<Orx::CDigitalInChannel>("LiftEndSwitch")->isOn());
    const double force = lookup<Orx::CAnalogInChannel>("LiftForce")->readInput();
    EXPECT_GE(force, 1.5 - 5.0);
    EXPECT_LE(force, 1.5 + 4.9);

    lookup<Orx::CDigitalOutChannel>("RackValve")->writeOn(true);
    auto* rackOut = dynamic_cast<Orx::CSimDigitalOut*>(lookup<Orx::IDigitalOutInterface>("RackDO"));
    ASSERT_NE(nullptr, rackOut);
    EXPECT_EQ(1u << 2, rackOut->outputStates());
    EXPECT_NO_THROW(lookup<Orx::CAnalogInChannel>("RackLevel")->readInput());
}

TEST_F(SimMotionConfiguration, BufferedChannelsReceiveBlocksUntilDisconnect)
{
    // Until a channel gets a buffer of its own, the device's channels share
    // one, which holds the block stored last.
    auto* sampler = lookup<Orx::CBufferedAnalogInChannel>("SamplerSignal");
    sampler->setBuffer(std::make_shared<Orx::CStdVectorSampleBuffer>());
    ASSERT_TRUE(waitFor([&] { return heldBlock(sampler).size() == 1250u; }, kLong));
    for (double sample : heldBlock(sampler)) {
        EXPECT_GE(sample, 4.9 - 1e-9);
        EXPECT_LE(sample, 5.098 + 1e-9);
    }

    auto* scope = lookup<Orx::CBufferedAnalogInChannel>("ScopeSignal");
    scope->setBuffer(std::make_shared<Orx::CStdVectorSampleBuffer>());
    ASSERT_TRUE(waitFor([&] { return heldBlock(scope).size() == 1250u; }, kLong));
    auto* scopeDevice =
        dynamic_cast<Orx::CBufferedSimAnalogInDevice*>(lookup<Orx::IAnalogInInterface>("Scope"));
    ASSERT_NE(nullptr, scopeDevice);
    scopeDevice->setSampleRate_Hz(1000.0);
    ASSERT_TRUE(waitFor([&] { return heldBlock(scope).size() == 200u; }, kLong));

    CEnvironment::getInstance()->disconnect();
    EXPECT_FALSE(scopeDevice->isAcquiring());
}

} // namespace
