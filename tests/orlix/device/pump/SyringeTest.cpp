// Tests of the syringe geometry, its factories, limits and equality.
#include "orlix/device/pump/Syringe.h"

#include "orlix/common/AngleConversion.h"
#include "orlix/common/Exceptions.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Orx::CSyringe;
using Orx::kPi;

// Exercises a syringe value object whose geometry rests on two figures, millilitres per millimetre
// and piston stroke, from which volume and diameter follow. The factories are checked by
// recomputing those figures from other inputs, then come the invalid object, tolerant comparison
// and the limit setters. The volume test depends on call order: each limit set earlier decides
// which later value is refused.
TEST(SyringeTest, DefaultSyringe)
{
    const CSyringe syringe;
    EXPECT_DOUBLE_EQ(syringe.milliLitersPerMillimeter(), 0.1);
    EXPECT_DOUBLE_EQ(syringe.maximumPistonStroke_mm(), 50.0);
    // 0.1 ml per mm is a cross-section of 100 mm², so the diameter is 2 * sqrt(100 / pi) = 11.2838
    // mm.
    EXPECT_DOUBLE_EQ(syringe.innerDiameter_mm(), 11.283791670955125);
    EXPECT_DOUBLE_EQ(syringe.syringeVolume_ml(), 5.0);
    EXPECT_DOUBLE_EQ(syringe.maximumVolume_ml(), 5.0);
    // -1 marks a limit that was not set; maximumVolume_ml() then falls back to the geometric
    // volume, 0.1 * 50 = 5 ml.
    EXPECT_DOUBLE_EQ(syringe.maximumVolumeField_ml(), -1.0);
    EXPECT_DOUBLE_EQ(syringe.minimumVolume_ml(), 0.0);
    EXPECT_DOUBLE_EQ(syringe.maximumPressure_bar(), 1.0);
    EXPECT_DOUBLE_EQ(syringe.milliLitersPerPositionUnit(), 0.1);
    EXPECT_DOUBLE_EQ(syringe.maximumFlow_ml_s(), -1.0);
    EXPECT_TRUE(syringe.hasValidGeometry());
}

TEST(SyringeTest, Factories)
{
    const CSyringe byDiameter = CSyringe::fromInnerDiameter_mm(8.0, 60.0);
    EXPECT_NEAR(byDiameter.innerDiameter_mm(), 8.0, 1e-12);
    // The area is pi * 8² / 4 mm²; dividing by 1000 turns mm³ per mm into ml per mm, about 0.0503.
    EXPECT_DOUBLE_EQ(byDiameter.milliLitersPerMillimeter(), 64.0 * kPi / 4000.0);
    EXPECT_DOUBLE_EQ(byDiameter.maximumPistonStroke_mm(), 60.0);

    const CSyringe byVolume = CSyringe::fromMaximumVolume(0.5, 10.0);
    // The stroke is derived: 10 ml at 0.5 ml per mm needs 20 mm.
    EXPECT_DOUBLE_EQ(byVolume.maximumPistonStroke_mm(), 20.0);
    EXPECT_DOUBLE_EQ(byVolume.maximumVolume_ml(), 10.0);
    EXPECT_DOUBLE_EQ(byVolume.maximumVolumeField_ml(), -1.0);

    // 2 ml over a 40 mm scale gives 0.05 ml per mm; the 50.0 does not enter this figure.
    const CSyringe byScale = CSyringe::fromScaleLengthAnVolume(40.0, 2.0, 50.0);
    EXPECT_DOUBLE_EQ(byScale.milliLitersPerMillimeter(), 0.05);

    EXPECT_DOUBLE_EQ(CSyringe::fromMillilitersPerMillimeter(1.0, 10.0).syringeVolume_ml(), 10.0);
}

TEST(SyringeTest, InvalidSyringe)
{
    const CSyringe invalid = CSyringe::invalid();
    EXPECT_DOUBLE_EQ(invalid.milliLitersPerMillimeter(), -1.0);
    EXPECT_DOUBLE_EQ(invalid.maximumPistonStroke_mm(), -1.0);
    // NaN compares unequal even to itself, so only isnan can check it.
    EXPECT_TRUE(std::isnan(invalid.innerDiameter_mm()));
    EXPECT_FALSE(invalid.hasValidGeometry());
    EXPECT_THROW(invalid.throwIfInvalidGeometry(), Orx::COutOfRangeException);
    EXPECT_NE(invalid, CSyringe());
    EXPECT_NE(invalid, CSyringe::fromMillilitersPerMillimeter(1.0, 10.0));
}

TEST(SyringeTest, EqualityIgnoresTheDiameterField)
{
    CSyringe a = CSyringe::fromMillilitersPerMillimeter(1.0, 10.0);
    CSyringe b = a;
    EXPECT_EQ(a, b);
    // Within 1e-5 relative.
    EXPECT_EQ(a, CSyringe::fromMillilitersPerMillimeter(1.000005, 10.0));
    // A relative difference of 1e-4 is ten times the tolerance.
    EXPECT_NE(a, CSyringe::fromMillilitersPerMillimeter(1.0001, 10.0));
    b.setMaximumVolume(8.0);
    EXPECT_NE(a, b);
    // Copying again removes the volume difference, so the pressure alone must make them unequal.
    b = a;
    b.setMaximumPressure(2.0);
    EXPECT_NE(a, b);
}

TEST(SyringeTest, VolumeLimits)
{
    CSyringe syringe = CSyringe::fromMillilitersPerMillimeter(1.0, 10.0);
    OrxTest::CLogCapture log("ExceptionLogger");
    // 0.00005 ml above the 10 ml geometry is tolerated, and the value is stored as given, not
    // clamped.
    syringe.setMaximumVolume(10.00005);
    EXPECT_DOUBLE_EQ(syringe.maximumVolume_ml(), 10.00005);
    try {
        syringe.setMaximumVolume(10.5);
        FAIL() << "accepted";
    } catch (const Orx::COutOfRangeException& e) {
        EXPECT_DOUBLE_EQ(e.minimum(), 0.0);
        EXPECT_DOUBLE_EQ(e.maximum(), 10.0);
    }
    EXPECT_EQ(log.count("Exception COutOfRangeException thrown - value 10.5 out of range [0 - 10] "
                        "- Cannot set maximum syringe volume."),
              1);
    EXPECT_DOUBLE_EQ(syringe.maximumVolume_ml(), 10.00005);

    syringe.setMinimumVolume(1.0);
    EXPECT_THROW(syringe.setMinimumVolume(-0.5), Orx::COutOfRangeException);
    EXPECT_EQ(log.count("Exception COutOfRangeException thrown - value -0.5 out of range [0 - 10] "
                        "- Cannot set minimum syringe volume."),
              1);
    EXPECT_DOUBLE_EQ(syringe.minimumVolume_ml(), 1.0);
    // 0.5 lies within 0 to 10 but below the minimum of 1.0 set above, which is why it is refused.
    EXPECT_THROW(syringe.setMaximumVolume(0.5), Orx::COutOfRangeException);
    // In microlitres.
    EXPECT_DOUBLE_EQ(syringe.minimumVolume(Orx::SiUnits::CUnit(-6, 68, 1)), 1000.0);
}

} // namespace
