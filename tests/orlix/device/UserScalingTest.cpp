/*
 * Checks a scaling that stacks a user scaling on the scaling a channel already has. A raw value
 * passes the device scaling first and the user scaling second, and the way back runs in the
 * opposite order. registerAt takes the channel's current scaling as the device scaling and puts
 * the user scaling in its place, so the device scaling has to be set beforehand. From then on the
 * channel owns the user scaling, which is why the tests never delete one that they registered.
 */
#include "orlix/device/UserScaling.h"

#include "orlix/common/LinearScaling.h"
#include "orlix/device/IScalable.h"

#include <gtest/gtest.h>

// Own namespace: the helpers and fixtures below stay apart from those of
// the other test sources compiled with this one.
namespace UserScalingTests {

namespace {

class CScalable : public Orx::IScalable
{
public:
    using Orx::IScalable::defaultScaling;
};

class UserScalingTest : public ::testing::Test
{
protected:
    // Device scaling factor 2, offset 0; user scaling factor 10, offset 5.
    Orx::CUserScaling* stackOn(CScalable& channel)
    {
        channel.setDefaultScaling(new Orx::CLinearScaling(2, 0));
        auto* user = new Orx::CUserScaling;
        user->setUserScaling(new Orx::CLinearScaling(10, 5));
        user->registerAt(&channel);
        return user;
    }
};

TEST_F(UserScalingTest, StacksTheUserScalingOnTheDeviceScaling)
{
    CScalable channel;
    Orx::CUserScaling* user = stackOn(channel);
    EXPECT_EQ(channel.scaling(), user);
    EXPECT_EQ(user->deviceScaling(), channel.defaultScaling());
    // Forward, 1 × 2 = 2 and then 2 × 10 + 5 = 25; back, (25 - 5) / 10 = 2 and then 2 / 2 = 1. The
    // two calls on the user scaling below cover only the part between 2 and 25.
    EXPECT_DOUBLE_EQ(channel.getScaledValue(1), 25);
    EXPECT_DOUBLE_EQ(channel.getUnscaledValue(25), 1);
    EXPECT_DOUBLE_EQ(user->getUserScaledValue(2), 25);
    EXPECT_DOUBLE_EQ(user->getDeviceScaledValue(25), 2);
}

TEST_F(UserScalingTest, SoftwareScalingOffLeavesTheDeviceScaling)
{
    CScalable channel;
    stackOn(channel);
    // Switching off falls back to the channel's default, which here is the device scaling with
    // factor 2 and not the identity.
    channel.setSwScalingOn(false);
    EXPECT_DOUBLE_EQ(channel.getScaledValue(1), 2);
    EXPECT_DOUBLE_EQ(channel.getUnscaledValue(2), 1);
    channel.setSwScalingOn(true);
    EXPECT_DOUBLE_EQ(channel.getScaledValue(1), 25);
}

TEST_F(UserScalingTest, RegisteringTwiceChangesNothing)
{
    CScalable channel;
    Orx::CUserScaling* user = stackOn(channel);
    // The user scaling is already the current one. Taking it as its own device scaling would make
    // each conversion call itself without end.
    user->registerAt(&channel);
    EXPECT_EQ(channel.scaling(), user);
    EXPECT_EQ(user->deviceScaling(), channel.defaultScaling());
    EXPECT_DOUBLE_EQ(channel.getScaledValue(1), 25);
}

TEST_F(UserScalingTest, WithoutDeviceScalingOnlyTheUserScalingApplies)
{
    // Lives on the stack because it is never registered, so no channel takes ownership of it.
    Orx::CUserScaling user;
    user.setUserScaling(new Orx::CLinearScaling(10, 5));
    EXPECT_EQ(user.deviceScaling(), nullptr);
    EXPECT_DOUBLE_EQ(user.getScaledValue(1), 15);
    EXPECT_DOUBLE_EQ(user.getUnscaledValue(15), 1);
}

TEST_F(UserScalingTest, TakesOverANonDefaultScalingItStacksOn)
{
    CScalable channel;
    auto* client = new Orx::CLinearScaling(3, 0);
    channel.setScaling(client);
    auto* user = new Orx::CUserScaling;
    user->setUserScaling(new Orx::CLinearScaling(10, 0));
    // A channel frees the client scaling that it replaces, so the user scaling has to take this
    // one over before it moves into its place. The value then goes 1 × 3 = 3 and 3 × 10 = 30.
    user->registerAt(&channel);
    EXPECT_EQ(channel.scaling(), user);
    EXPECT_EQ(user->deviceScaling(), client);
    // The client scaling lives on inside the user scaling (AddressSanitizer
    // would catch a use after free here and a double free at the end).
    EXPECT_DOUBLE_EQ(channel.getScaledValue(1), 30);
    // Frees the user scaling together with the client scaling inside it, and leaves the channel's
    // default, the identity.
    channel.resetDefaultScaling();
    EXPECT_DOUBLE_EQ(channel.getScaledValue(1), 1);
}

TEST_F(UserScalingTest, ReplacingTheUserScalingWithItselfKeepsIt)
{
    Orx::CUserScaling user;
    // A new object already has a user scaling that changes nothing. Setting it again must not free
    // it before it is stored.
    user.setUserScaling(user.userScaling());
    EXPECT_DOUBLE_EQ(user.getScaledValue(4), 4);
}

} // namespace

} // namespace UserScalingTests
