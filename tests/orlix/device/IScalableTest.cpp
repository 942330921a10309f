/*
 * Checks who owns the scalings of a channel and which of them is in use. A channel has a default
 * scaling, at first the identity, and a current one, which is either that default or one set by
 * the client. The channel owns both and frees whichever is replaced, except where the same object
 * stays in use in the other role. Scalings that count their own destruction make each release
 * visible.
 */
#include "orlix/device/IScalable.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "tests/support/WatchedScaling.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CScalable : public Orx::IScalable
{
public:
    using Orx::IScalable::defaultScaling;
};

using OrxTest::CWatchedScaling;

TEST(IScalableTest, NewChannelUsesTheIdentity)
{
    CScalable channel;
    EXPECT_EQ(channel.getScaledValue(3.5), 3.5);
    EXPECT_EQ(channel.getUnscaledValue(3.5), 3.5);
    EXPECT_EQ(channel.scaling(), channel.defaultScaling());
}

TEST(IScalableTest, RemoveScalingHandsTheCurrentScalingBack)
{
    CScalable channel;
    // While the default is in use there is no client scaling to hand back, so the result is null
    // and the default stays with the channel.
    EXPECT_EQ(channel.removeScaling(), nullptr);
    int destroyed = 0;
    auto* mine = new CWatchedScaling(2, 0, destroyed);
    channel.setScaling(mine);
    EXPECT_EQ(channel.getScaledValue(3), 6);
    // Ownership passes to the caller with the returned pointer, hence the unique_ptr. The channel
    // falls back to its default and frees nothing.
    std::unique_ptr<Orx::IScalingInterface> back(channel.removeScaling());
    EXPECT_EQ(back.get(), mine);
    EXPECT_EQ(channel.scaling(), channel.defaultScaling());
    EXPECT_EQ(destroyed, 0);
}

TEST(IScalableTest, SettingTheCurrentScalingAgainFreesNothing)
{
    int destroyed = 0;
    {
        CScalable channel;
        auto* mine = new CWatchedScaling(2, 0, destroyed);
        channel.setScaling(mine);
        // The setter has to notice that old and new are the same object; freeing the old one first
        // would leave the channel with a dangling pointer.
        channel.setScaling(mine);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(channel.getScaledValue(1), 2);
        // Replacing frees it; the default may become current again.
        channel.setScaling(channel.defaultScaling());
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(IScalableTest, SoftwareScalingSwitchesTheCurrentScaling)
{
    CScalable channel;
    channel.setScaling(new Orx::CLinearScaling(2, 1));
    // Switching off puts the default in use but keeps the client scaling: 10 stays 10, and after
    // switching on again it becomes 2 × 10 + 1 = 21.
    channel.setSwScalingOn(false);
    EXPECT_EQ(channel.getScaledValue(10), 10);
    channel.setSwScalingOn(true);
    EXPECT_EQ(channel.getScaledValue(10), 21);
}

TEST(IScalableTest, ResetDefaultScalingFreesAClientScaling)
{
    int destroyed = 0;
    CScalable channel;
    // With the default already in use this does nothing; in particular it must not free the
    // default.
    channel.resetDefaultScaling();
    channel.setScaling(new CWatchedScaling(2, 0, destroyed));
    channel.resetDefaultScaling();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(channel.scaling(), channel.defaultScaling());
}

TEST(IScalableTest, DefaultScalingIsOwnedAndFreedOnce)
{
    int destroyed = 0;
    {
        CScalable channel;
        auto* first = new CWatchedScaling(2, 0, destroyed);
        // Installing a default also makes it the current scaling.
        channel.setDefaultScaling(first);
        EXPECT_EQ(channel.scaling(), first);
        EXPECT_EQ(channel.defaultScaling(), first);
        channel.setScaling(new CWatchedScaling(5, 0, destroyed));
        // A new default frees the client's scaling and the old default.
        channel.setDefaultScaling(new CWatchedScaling(3, 0, destroyed));
        // The client's factor 5 and the old default with factor 2 are gone.
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(channel.getScaledValue(1), 3);
        // The default installed again is not freed.
        channel.setDefaultScaling(channel.defaultScaling());
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(channel.getScaledValue(1), 3);
    }
    // The third is the factor 3 default, freed by the channel's destructor.
    EXPECT_EQ(destroyed, 3);
}

TEST(IScalableTest, CurrentScalingBecomingTheDefaultIsNotFreed)
{
    int destroyed = 0;
    {
        CScalable channel;
        auto* mine = new CWatchedScaling(4, 0, destroyed);
        channel.setScaling(mine);
        // The object moves from the client role to the default role. It ends up in both but is
        // freed only once, when the channel goes.
        channel.setDefaultScaling(mine);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(channel.getScaledValue(1), 4);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(IScalableTest, NullScalingIsRefused)
{
    CScalable channel;
    EXPECT_THROW(channel.setScaling(nullptr), Orx::CNullPointerException);
    EXPECT_THROW(channel.setDefaultScaling(nullptr), Orx::CNullPointerException);
    // A refused null pointer leaves the identity in use.
    EXPECT_EQ(channel.getScaledValue(2), 2);
}

} // namespace
