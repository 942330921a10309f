#include "zub/ApproximatelyEqual.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct SCase
{
    double a;
    double b;
    bool equal;
};

TEST(ApproximatelyEqualTest, RelativeToTheLargerMagnitude)
{
    const SCase cases[] = {
        {1000.0, 1000.0, true},
        {1000.0, 1000.01, true},      // 1e-5 of 1000.01 is just above the difference
        {1000.0, 1000.02, false},
        {-5.0, -5.00004, true},
        {-5.0, 5.0, false},
        {0.0, 0.0, true},
        {0.0, 1e-300, false},         // no absolute floor: nothing is close to 0 but 0
        {0.5 * 60.0, 30.0, true},
        {1.0, 1.0 + 1e-5, true},      // at most 1e-5, the bound included
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(Zub::approximatelyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(Zub::approximatelyEqual(c.b, c.a), c.equal) << "symmetric: " << c.b << " vs " << c.a;
    }
}

TEST(ApproximatelyEqualTest, NotANumberIsEqualToNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(Zub::approximatelyEqual(nan, nan));
    EXPECT_FALSE(Zub::approximatelyEqual(nan, 1.0));
}

} // namespace
