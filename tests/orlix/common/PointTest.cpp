// Tests of the Cartesian and polar points.
#include "orlix/common/Point.h"
#include "orlix/common/PolarPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

namespace {

using Orx::CPoint;
using Orx::CPolarPoint;

constexpr double kPi = 3.141592653589793;
// Results that pass through sine, cosine or a square root miss the ideal value by rounding:
// cos(kPi / 2) is about 6e-17, not 0, so exact comparison with an expected 0 would fail.
constexpr double kTol = 1e-12;

// Compares through the accessors and not through operator==, which has a tolerance of its own and
// is itself under test. Both checks are non-fatal, so a wrong x does not hide a wrong y.
void expectPoint(const CPoint& p, double x, double y)
{
    EXPECT_NEAR(p.x(), x, kTol);
    EXPECT_NEAR(p.y(), y, kTol);
}

TEST(PointTest, LengthsAndAngles)
{
    const CPoint p(3, 4);
    EXPECT_DOUBLE_EQ(p.radius(), 5.0);
    EXPECT_DOUBLE_EQ(p.manhattanLength(), 7.0);
    EXPECT_DOUBLE_EQ(CPoint(-3, -4).manhattanLength(), 7.0);
    EXPECT_DOUBLE_EQ(CPoint(1, 0).azimuth(), 0.0);
    EXPECT_DOUBLE_EQ(CPoint(0, 1).azimuth(), kPi / 2);
    // The negative x axis is expected at +pi, not at -pi.
    EXPECT_DOUBLE_EQ(CPoint(-1, 0).azimuth(), kPi);
}

TEST(PointTest, Arithmetic)
{
    CPoint p(1, 2);
    (p += CPoint(3, 4)) -= CPoint(1, 1);
    // The chain works only if each compound operator returns the point itself: (1, 2) + (3, 4) -
    // (1, 1) = (3, 5). Had += returned a copy, p would stay at (4, 6).
    expectPoint(p, 3, 5);
    (p *= 2) /= 4;
    expectPoint(p, 1.5, 2.5);
    // rx() hands out a reference, so the assignment writes straight into the point.
    p.rx() = 7;
    p.setY(-1);
    expectPoint(p, 7, -1);
}

TEST(PointTest, NullOnlyForPositiveZeros)
{
    EXPECT_TRUE(CPoint().isNull());
    EXPECT_TRUE(CPoint(0.0, 0.0).isNull());
    // -0.0 == 0.0 is true in floating point, so a plain comparison with zero could not give this
    // result; the sign bit has to count. The last case shows that there is no tolerance either.
    EXPECT_FALSE(CPoint(0.0, -0.0).isNull());
    EXPECT_FALSE(CPoint(-0.0, 0.0).isNull());
    EXPECT_FALSE(CPoint(1e-300, 0.0).isNull());
}

TEST(PointTest, SetRadiusAndAzimuth)
{
    // The origin has azimuth 0, so a new radius moves it along the x axis. The diagonal keeps its
    // 45 degrees: a radius of 3 * sqrt(2) gives (3, 3). A negative radius collapses to the origin
    // and does not mirror the point.
    const struct
    {
        const char* name;
        CPoint start;
        double radius;
        double x, y;
    } radiusCases[] = {
        {"keeps azimuth", {1, 0}, 2, 2, 0},
        {"origin turns to x axis", {0, 0}, 2, 2, 0},
        {"diagonal", {1, 1}, std::sqrt(2.0) * 3, 3, 3},
        {"negative radius", {1, 1}, -1, 0, 0},
        {"zero radius", {1, 1}, 0, 0, 0},
    };
    for (const auto& c : radiusCases) {
        SCOPED_TRACE(c.name);
        CPoint p = c.start;
        p.setRadius(c.radius);
        expectPoint(p, c.x, c.y);
    }

    // Turning keeps the radius: (2, 0) at a quarter turn becomes (0, 2). The origin has radius 0
    // and must stay exactly null, with no negative zero left by the calculation, because isNull()
    // would reject that.
    CPoint p(2, 0);
    p.setAzimuth(kPi / 2);
    expectPoint(p, 0, 2);
    CPoint origin;
    origin.setAzimuth(kPi / 2);
    EXPECT_TRUE(origin.isNull());
}

TEST(PointTest, FromPolarAndEquality)
{
    // The radius comes first here, while the CPolarPoint constructor takes the azimuth first; both
    // are doubles, so the compiler does not notice a swap.
    EXPECT_TRUE(CPoint::fromPolar(0, 1.0).isNull());
    EXPECT_TRUE(CPoint::fromPolar(-2, 1.0).isNull());
    expectPoint(CPoint::fromPolar(2, kPi), -2, 0);

    // Equality of Cartesian points is tolerant: for coordinates of this size the limit lies
    // between 1e-13 and 1e-11. One coordinate outside it is enough to make the points differ.
    EXPECT_TRUE(CPoint(1, 2) == CPoint(1 + 1e-13, 2 - 1e-13));
    EXPECT_FALSE(CPoint(1, 2) != CPoint(1 + 1e-13, 2));
    EXPECT_TRUE(CPoint(1, 2) != CPoint(1 + 1e-11, 2));
    EXPECT_TRUE(CPoint(1, 2) != CPoint(1, 2.1));
}

TEST(PolarPointTest, ConvertsToAndFromCartesian)
{
    const CPolarPoint polar(kPi / 2, 2);
    const CPoint p = polar.toPoint();
    expectPoint(p, 0, 2);
    const CPolarPoint back(p);
    EXPECT_NEAR(back.azimuth(), kPi / 2, kTol);
    EXPECT_NEAR(back.radius(), 2, kTol);
    EXPECT_DOUBLE_EQ(polar.azimuthDegree(), 90.0);

    CPolarPoint set;
    set.setPoint(CPoint(3, 4));
    EXPECT_DOUBLE_EQ(set.radius(), 5.0);
    EXPECT_DOUBLE_EQ(set.azimuth(), std::atan2(4.0, 3.0));

    // An invalid polar point still converts without an error; its negative radius ends at the
    // origin.
    EXPECT_TRUE(CPolarPoint(1.0, -1.0).toPoint().isNull());
}

TEST(PolarPointTest, NullAndValidity)
{
    EXPECT_TRUE(CPolarPoint().isNull());
    // Unlike CPoint, the sign of a zero radius does not matter here, and the azimuth plays no
    // part.
    EXPECT_TRUE(CPolarPoint(1.0, -0.0).isNull());
    EXPECT_TRUE(CPolarPoint(1.0, 0.0).isValid());
    EXPECT_FALSE(CPolarPoint::invalidPoint().isValid());
    // The invalid marker is an ordinary value with radius -1, so exact equality can find it.
    // Radius 0 is still valid; a negative or NaN radius is not.
    EXPECT_EQ(CPolarPoint::invalidPoint(), CPolarPoint(0.0, -1.0));
    EXPECT_FALSE(CPolarPoint(0.0, std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST(PolarPointTest, EqualityIsExact)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(CPolarPoint(1.0, 2.0), CPolarPoint(1.0, 2.0));
    // 1e-15 is only a few steps of a double near 1.0, a difference that the tolerant comparison of
    // CPoint would accept.
    EXPECT_NE(CPolarPoint(1.0, 2.0), CPolarPoint(1.0 + 1e-15, 2.0));
    // NaN equals nothing, itself included, and != has to remain the opposite of == in this case
    // too.
    EXPECT_FALSE(CPolarPoint(nan, 2.0) == CPolarPoint(nan, 2.0));
    EXPECT_TRUE(CPolarPoint(nan, 2.0) != CPolarPoint(nan, 2.0));
}

TEST(PolarPointTest, NormalizedBringsAzimuthIntoOneTurn)
{
    // The result lies in the half-open range from 0 to below 2 pi: 5 pi less two turns is pi, and
    // exactly one turn becomes 0. A negative radius becomes 0 while its azimuth stays. The tiny
    // negative angle is the hard case: -1e-20 + 2 pi rounds to exactly 2 pi, which is already
    // outside the range.
    const struct
    {
        const char* name;
        double azimuth, radius;
        double expectedAzimuth, expectedRadius;
    } cases[] = {
        {"minus quarter", -kPi / 2, 1, 3 * kPi / 2, 1},
        {"five half turns", 5 * kPi, 1, kPi, 1},
        {"negative radius", 1.0, -3, 1.0, 0},
        {"exactly one turn", 2 * kPi, 1, 0.0, 1},
        {"minus one turn", -2 * kPi, 1, 0.0, 1},
        {"minus three turns and a quarter", -6 * kPi - kPi / 2, 1, 3 * kPi / 2, 1},
        {"inside", 1.0, 2, 1.0, 2},
        {"tiny negative", -1e-20, 1, 0.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CPolarPoint n = CPolarPoint(c.azimuth, c.radius).normalized();
        EXPECT_NEAR(n.azimuth(), c.expectedAzimuth, 1e-9);
        // The tolerance above would let -1e-20 pass as 0, so the bounds are checked exactly.
        EXPECT_GE(n.azimuth(), 0.0);
        EXPECT_LT(n.azimuth(), 2 * kPi);
        EXPECT_EQ(n.radius(), c.expectedRadius);
    }
}

TEST(PolarPointTest, NormalizedAngleDegree)
{
    // The same folding in degrees: -30 + 360 = 330 and 725 - 2 * 360 = 5. Here too a tiny negative
    // angle must give 0, not 360.
    const struct
    {
        double in, out;
    } cases[] = {{-30, 330}, {725, 5}, {0, 0}, {360, 0}, {-360, 0}, {359.5, 359.5}, {-1e-20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(CPolarPoint::normalizedAngleDegree(c.in), c.out, 1e-12);
    }
    EXPECT_DOUBLE_EQ(CPolarPoint::degreeToRadians(180), kPi);
    EXPECT_DOUBLE_EQ(CPolarPoint::radiansToDegree(kPi), 180);
}

TEST(PolarPointTest, StreamOutput)
{
    std::ostringstream out;
    out << CPolarPoint(kPi / 2, 2);
    // The default stream precision of six significant digits turns 1.570796 into 1.5708. The two
    // escaped bytes are the degree sign in UTF-8.
    EXPECT_EQ(out.str(), "(r: 2, a: 1.5708 rad = 90\xC2\xB0)");

    std::ostringstream fixed;
    // The caller's manipulators must reach all three numbers, not just the first, so the output
    // operator has to write them with the stream's own format settings.
    fixed << std::fixed << std::setprecision(2) << CPolarPoint(kPi, 1.5);
    EXPECT_EQ(fixed.str(), "(r: 1.50, a: 3.14 rad = 180.00\xC2\xB0)");
}

} // namespace
