// Tests of the Pt100, Brema Pt100 and NTC 10k temperature scalings.
#include "orlix/common/BremaPt100Scaling.h"
#include "orlix/common/NTC10KScaling.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/Pt100Scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Orx::CBremaPt100Scaling;
using Orx::CNTC10KScaling;
using Orx::CPt100Scaling;

// One conversion to check: in goes to the scaling and the result must lie within tolerance of out.
// A tolerance of 0 demands the exact value.
struct Pair
{
    double in;
    double out;
    double tolerance;
};

TEST(Pt100ScalingTest, TemperatureToResistance)
{
    const CPt100Scaling s;
    const Pair cases[] = {
        {0, 100, 1e-12}, {100, 138.5, 1e-12}, {-100, 60.25413, 1e-9}, {-200, 18.49316, 1e-9},
        {850, 390.26225, 1e-9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(s.getUnscaledValue(c.in), c.out, c.tolerance);
    }
}

TEST(Pt100ScalingTest, ResistanceToTemperature)
{
    const CPt100Scaling s;
    // Below 0 degrees the inverse is only approximate: -100 gives 60.25413 in the test above, but
    // 60.25413 comes back as -100.023, and 18.49316 as -200.063. The table pins these offsets, so
    // a change to the inverse shows up here.
    const Pair cases[] = {
        {100, 0, 1e-9}, {138.5, 100, 1e-9}, {60.25413, -100.023, 1e-3}, {18.49316, -200.063, 1e-3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(s.getScaledValue(c.in), c.out, c.tolerance);
    }
    // NaN compares unequal even to itself, so only isnan can check for it.
    EXPECT_TRUE(std::isnan(s.getScaledValue(800)));  // beyond the quadratic's range
}

TEST(Pt100ScalingTest, RoundTripAboveZero)
{
    const CPt100Scaling s;
    // Starts at 0 because negative temperatures do not return to their exact value.
    for (double t : {0.0, 0.5, 25.0, 100.0, 400.0, 850.0}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(s.getScaledValue(s.getUnscaledValue(t)), t, 1e-8);
    }
}

TEST(BremaPt100ScalingTest, RawReadings)
{
    const CBremaPt100Scaling s;
    EXPECT_NEAR(s.getScaledValue(0), -127.3, 0.05);
    const Pair toRaw[] = {{0, 8274, 0}, {25, 9852, 0}, {100, 14507, 0}};
    for (const auto& c : toRaw) {
        SCOPED_TRACE(c.in);
        // The result is a whole count although its type is double. From 0 to 25 degrees the
        // reading climbs from 8274 to 9852, which is 1578 counts or about 0.016 degrees each, so
        // the 0.02 allowed on the way back is little more than one count.
        const double raw = s.getUnscaledValue(c.in);
        EXPECT_EQ(raw, c.out);
        EXPECT_EQ(raw, std::floor(raw));
        // Back to within one count of the raw resolution.
        EXPECT_NEAR(s.getScaledValue(raw), c.in, 0.02);
    }
}

TEST(NTC10KScalingTest, Conversions)
{
    const CNTC10KScaling s;
    // Resistance falls as temperature rises. Values outside the table stick to its ends: 300000
    // reads as -40 and 100 as 125. Between points the result is interpolated, so 27777.8, which is
    // 137.8 above the 27640 of 0 degrees, gives -0.1.
    const Pair toTemperature[] = {
        {10000, 25.0, 0},   {9154.5, 27.5, 1e-9}, {300000, -40.0, 0}, {205200, -40.0, 0},
        {100, 125.0, 0},    {498.6, 125.0, 0},    {27640, 0.0, 0},    {565.0, 120.0, 0},
        {154800, -35.0, 0}, {27777.8, -0.1, 1e-9}};
    for (const auto& c : toTemperature) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(s.getScaledValue(c.in), c.out, c.tolerance);
    }
    // The same limits hold in this direction: -50 gives the resistance of -40, and 130 that of
    // 125. The value just below 125 must still find the last table segment.
    const Pair toResistance[] = {
        {27.5, 9154.5, 1e-9}, {-0.1, 27777.8, 1e-9}, {-50, 205200, 0}, {-40, 205200, 0},
        {130, 498.6, 0},      {125, 498.6, 0},       {25, 10000, 0},   {-35, 154800, 0},
        {120, 565.0, 0},      {124.99999999999999, 498.6, 1e-9}};
    for (const auto& c : toResistance) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(s.getUnscaledValue(c.in), c.out, c.tolerance);
    }
}

TEST(NTC10KScalingTest, RoundTripInsideTheTable)
{
    const CNTC10KScaling s;
    // Runs from -39.5 to 123, inside the limits of -40 and 125, because a clamped value could not
    // come back.
    for (double t = -39.5; t < 125; t += 3.25) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(s.getScaledValue(s.getUnscaledValue(t)), t, 1e-9);
    }
}

TEST(NTC10KScalingTest, NotANumberStaysNotANumber)
{
    const CNTC10KScaling s;
    // Comparisons with NaN are false, so range checks alone could let it end up as a table value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(s.getScaledValue(nan)));
    EXPECT_TRUE(std::isnan(s.getUnscaledValue(nan)));
}

TEST(TemperatureScalingTest, InactiveScalingsPassValuesThrough)
{
    std::unique_ptr<Orx::IScalingInterface> scalings[] = {
        std::make_unique<CPt100Scaling>(), std::make_unique<CBremaPt100Scaling>(),
        std::make_unique<CNTC10KScaling>()};
    for (auto& s : scalings) {
        int signals = 0;
        // Disconnects at the end of each pass, before the counter it refers to goes out of scope.
        boost::signals2::scoped_connection c = s->changedSignal().connect([&] { ++signals; });
        s->setActive(false);
        // Empty properties must neither switch the scaling back on nor emit the signal.
        s->setProperties({});
        EXPECT_EQ(s->getScaledValue(25.0), 25.0);
        EXPECT_EQ(s->getUnscaledValue(25.0), 25.0);
        EXPECT_EQ(signals, 0);
    }
}

TEST(TemperatureScalingTest, CopiesKeepParametersAndActiveFlag)
{
    CNTC10KScaling ntc;
    ntc.setActive(false);
    const CNTC10KScaling copy(ntc);
    EXPECT_FALSE(copy.isActive());
    CNTC10KScaling assigned;
    assigned = copy;
    // Switching the copy on shows that its table came along: 10000 converts to 25 again.
    assigned.setActive(true);
    EXPECT_DOUBLE_EQ(assigned.getScaledValue(10000), 25.0);

    CBremaPt100Scaling brema;
    // Gives the original a slot, without which the slot counts of 0 below would prove nothing.
    boost::signals2::scoped_connection c = brema.changedSignal().connect([] {});
    brema.setActive(false);
    CBremaPt100Scaling bremaCopy(brema);
    EXPECT_FALSE(bremaCopy.isActive());
    CBremaPt100Scaling moved(std::move(brema));
    EXPECT_FALSE(moved.isActive());
    // Neither takes the original's slots.
    EXPECT_EQ(bremaCopy.changedSignal().num_slots(), 0u);
    EXPECT_EQ(moved.changedSignal().num_slots(), 0u);
    moved.setActive(true);
    EXPECT_EQ(moved.getUnscaledValue(25.0), 9852);
}

} // namespace
