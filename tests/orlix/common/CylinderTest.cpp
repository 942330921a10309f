// Tests of the cylinder geometry.
#include "orlix/common/Cylinder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using QtOrlix::CCylinder;

TEST(CylinderTest, DefaultIsEmpty)
{
    // Both dimensions start at zero, so the volume is zero as well; the exact comparison holds
    // because no rounding takes place.
    const CCylinder c;
    EXPECT_EQ(c.radius(), 0.0);
    EXPECT_EQ(c.height(), 0.0);
    EXPECT_EQ(c.volume_ml(), 0.0);
}

TEST(CylinderTest, DimensionsGiveTheVolume)
{
    // Lengths are in millimetres: pi * 10 * 10 * 100 = 31415.9 cubic millimetres, which is 31.4159
    // ml.
    CCylinder c(10, 100);
    EXPECT_NEAR(c.volume_ml(), 31.4159265, 1e-6);
    EXPECT_NEAR(c.volume(0, 68), 0.0314159265, 1e-9);   // litres
    EXPECT_NEAR(c.volume(-6, 68), 31415.9265, 1e-3);    // microlitres

    c.setHeight(200);
    EXPECT_NEAR(c.volume_ml(), 62.831853, 1e-6);
    // Halving the radius quarters the volume: 62.83 / 4 = 15.71 ml.
    c.setRadius(5);
    EXPECT_NEAR(c.volume_ml(), 15.707963, 1e-6);
    EXPECT_DOUBLE_EQ(c.radius(), 5);
    EXPECT_DOUBLE_EQ(c.height(), 200);
}

TEST(CylinderTest, VolumeGivesTheChosenDimension)
{
    // The height follows from volume / (pi * r * r): 62831.9 / 314.159 = 200, with the radius
    // kept.
    CCylinder c(10, 100);
    c.setVolume(62.8319, CCylinder::CHANGE_HEIGHT);
    EXPECT_NEAR(c.height(), 200, 1e-3);
    EXPECT_DOUBLE_EQ(c.radius(), 10);
    EXPECT_DOUBLE_EQ(c.volume_ml(), 62.8319);

    // Here the height is kept and the radius is the square root of 62831.9 / (pi * 200), about 10.
    CCylinder d(20, 200);
    d.setVolume(62.8319, CCylinder::CHANGE_RADIUS);
    EXPECT_NEAR(d.radius(), 10, 1e-4);
    EXPECT_DOUBLE_EQ(d.height(), 200);

    // The same volume given in litres.
    CCylinder e(10, 100);
    e.setVolume(0.0628319, 0, 68, CCylinder::CHANGE_HEIGHT);
    EXPECT_NEAR(e.height(), 200, 1e-3);
    EXPECT_NEAR(e.volume_ml(), 62.8319, 1e-9);

    // An unknown mode keeps both dimensions.
    CCylinder f(10, 100);
    f.setVolume(1.0, static_cast<CCylinder::eGeometryChangeMode>(7));
    EXPECT_DOUBLE_EQ(f.radius(), 10);
    EXPECT_DOUBLE_EQ(f.height(), 100);
    // The volume takes the new value although 10 by 100 would give 31.4 ml, so after an unknown
    // mode volume and dimensions no longer match.
    EXPECT_DOUBLE_EQ(f.volume_ml(), 1.0);
}

TEST(CylinderTest, ZeroDimensionDividesWithoutThrowing)
{
    CCylinder c;
    c.setVolume(10, CCylinder::CHANGE_HEIGHT);  // radius 0
    EXPECT_TRUE(std::isinf(c.height()));
    CCylinder d;
    d.setVolume(10, CCylinder::CHANGE_RADIUS);  // height 0
    EXPECT_TRUE(std::isinf(d.radius()));
}

TEST(CylinderTest, CopiesAreIndependent)
{
    CCylinder a(10, 100);
    CCylinder b;
    b = a;
    b.setHeight(50);
    EXPECT_DOUBLE_EQ(a.height(), 100);
    EXPECT_NEAR(b.volume_ml(), a.volume_ml() / 2, 1e-9);
}

} // namespace
