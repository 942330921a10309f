// Tests of move durations: the trapezoid, the triangular profile of short
// moves, signs, refused zero parameters, and the duration of an axis move.
#include "orlix/device/axis/AxisMath.h"

#include "orlix/common/SiUnits.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "tests/support/FakeAxis.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using Orx::AxisMath::calculateTrapezodialProfileDuration;
using Orx::AxisMath::calculateTrapezoidalProfileMsecs;
using Orx::SiUnits::CValueWithUnit;

TEST(AxisMathTest, ProfileDurations)
{
    const struct
    {
        const char* name;
        double d, v, a, b;
        double seconds;
    } cases[] = {
        {"trapezoid 1 + 5 + 1", 10, 2, 1, 1, 7},
        {"signs are ignored", -10, -2, 1, 1, 7},
        {"ramps just fill the distance", 4, 2, 1, 1, 4},
        {"short move: triangle with peak 1", 1, 2, 1, 1, 2},
        {"asymmetric triangle with peak 2", 3, 10, 1, 2, 3},
        {"no distance", 0, 2, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(calculateTrapezodialProfileDuration(c.d, c.v, c.a, c.b), c.seconds, 1e-12);
    }
}

TEST(AxisMathTest, RefusesParametersThatDivideByZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(calculateTrapezodialProfileDuration(1, 0, 1, 1), std::invalid_argument);
    EXPECT_THROW(calculateTrapezodialProfileDuration(1, 1, 0, 1), std::invalid_argument);
    EXPECT_THROW(calculateTrapezodialProfileDuration(1, 1, 1, 0), std::invalid_argument);
    EXPECT_THROW(calculateTrapezodialProfileDuration(1, nan, 1, 1), std::invalid_argument);
    EXPECT_THROW(calculateTrapezodialProfileDuration(nan, 1, 1, 1), std::invalid_argument);
}

TEST(AxisMathTest, DurationOfAnAxisMoveInMilliseconds)
{
    OrxTest::CFakeAxis axis("MathAxis");
    // 1 mm is one revolution with the default scaling.
    axis.setMotionProfile(1.0, 1.0);
    const CValueWithUnit revolution(1.0, 0, 254, 1);
    const CValueWithUnit revPerSecond(1.0, 0, 254, 1);
    EXPECT_NEAR(calculateTrapezoidalProfileMsecs(&axis, revolution, revPerSecond), 2000.0, 1e-9);
    // The same move given in millimetres and mm/min.
    EXPECT_NEAR(calculateTrapezoidalProfileMsecs(&axis, CValueWithUnit(1.0, -3, 1, 1),
                                                 CValueWithUnit(60.0, -3, 1, 60)),
                2000.0, 1e-9);
    // A quarter revolution never reaches 1 rev/s: triangle with peak 0.5 rev/s.
    EXPECT_NEAR(calculateTrapezoidalProfileMsecs(&axis, CValueWithUnit(0.25, 0, 254, 1),
                                                 revPerSecond),
                1000.0, 1e-9);
    // Without a motion profile the duration cannot be computed.
    axis.setMotionProfile(0.0, 0.0);
    EXPECT_THROW(calculateTrapezoidalProfileMsecs(&axis, revolution, revPerSecond),
                 std::invalid_argument);
}

} // namespace
