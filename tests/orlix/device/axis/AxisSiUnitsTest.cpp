// Tests of the axis unit converter: the unit table, prefixes, time bases,
// the native unit and the refusal of factors that would divide by zero.
#include "orlix/device/axis/AxisSiUnits.h"

#include "orlix/common/AngleConversion.h"
#include "orlix/common/PropertyTree.h"
#include "tests/support/FakeAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using Orx::CAxisSiUnits;
using Orx::kPi;
using Orx::SiUnits::CUnit;

// Default scaling: 2048 counts per revolution, 1000 velocity units per rpm,
// 1 acceleration unit per rev/s², 1000 revolutions per metre.
class AxisSiUnitsTest : public ::testing::Test
{
protected:
    // Members are initialised in the order of their declaration, so axis has to stay above units:
    // the reference is taken from the axis's own converter and is valid just as long as the axis
    // lives.
    OrxTest::CFakeAxis axis{"UnitsAxis"};
    CAxisSiUnits& units = *axis.siUnits();
};

TEST_F(AxisSiUnitsTest, DefaultScalingBeforeAnyConfiguration)
{
    // One millimetre is 0.001 m × 1000 rev/m = 1 revolution, hence 2048 counts. One mm/s is then 1
    // rev/s or 60 rpm, and 60 × 1000 device units per rpm gives 60000.
    EXPECT_DOUBLE_EQ(axis.toDevicePosition(1.0), 2048.0);
    EXPECT_DOUBLE_EQ(axis.toDeviceVelocity(1.0), 60000.0);
    EXPECT_DOUBLE_EQ(units.toDeviceAccelerationUnit(1.0), 1.0);
    EXPECT_EQ(units.positionUnit(), CUnit(-3, 1, 1));
    EXPECT_EQ(units.velocityUnit(), CUnit(-3, 1, 1));
    EXPECT_EQ(units.accelerationUnit(), CUnit(-3, 1, 1));
}

TEST_F(AxisSiUnitsTest, PositionUnitsFromTheTable)
{
    // Angular rows go through the fraction of a turn: 90 degrees is 90 / 360 = 0.25 revolution,
    // and 0.25 × 2048 = 512 counts. The linear rows go through the 1000 revolutions per metre
    // instead.
    const struct
    {
        const char* name;
        CUnit unit;
        double value;
        double counts;
    } cases[] = {
        {"millimetre", CUnit(-3, 1, 1), 1.0, 2048.0},
        {"metre", CUnit(0, 1, 1), 0.001, 2048.0},
        {"degree", CUnit(0, 65, 1), 90.0, 512.0},
        {"radian", CUnit(0, 16, 1), kPi / 2.0, 512.0},
        {"revolution", CUnit(0, 254, 1), 0.25, 512.0},
        {"unknown code counts as linear", CUnit(-3, 99, 1), 1.0, 2048.0},
        {"only the low 8 bits of the code", CUnit(0, 256 + 65, 1), 90.0, 512.0},
        {"native unit passes through", CUnit(0, 0, 0), 1234.5, 1234.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The overloads with an explicit unit run first, while the axis still holds the unit of
        // the previous row, so they must not depend on it. The unit is then made the axis unit,
        // and the overloads without a unit argument must give the same numbers in both directions.
        // The native row has time base 0 and is still accepted, as a position has no use for a
        // time base.
        EXPECT_NEAR(units.toDevicePositionUnit(c.value, c.unit), c.counts, 1e-9);
        EXPECT_NEAR(units.toPositionUnit(c.counts, c.unit), c.value, 1e-12);
        units.setPositionUnit(c.unit);
        EXPECT_NEAR(units.toDevicePositionUnit(c.value), c.counts, 1e-9);
        EXPECT_NEAR(units.toPositionUnit(c.counts), c.value, 1e-12);
    }
}

TEST_F(AxisSiUnitsTest, TimeBasesOfVelocityAndAcceleration)
{
    // 60 mm/min is 1 mm/s.
    EXPECT_DOUBLE_EQ(units.toDeviceVelocityUnit(60.0, CUnit(-3, 1, 60)), 60000.0);
    EXPECT_DOUBLE_EQ(units.toVelocityUnit(60000.0, CUnit(-3, 1, 60)), 60.0);
    // 1 rev/s is 60 rpm.
    EXPECT_DOUBLE_EQ(units.toDeviceVelocityUnit(1.0, CUnit(0, 254, 1)), 60000.0);
    // The time base enters an acceleration once, not squared.
    EXPECT_DOUBLE_EQ(units.toDeviceAccelerationUnit(60.0, CUnit(-3, 1, 60)), 1.0);
    EXPECT_DOUBLE_EQ(units.toAccelerationUnit(1.0, CUnit(-3, 1, 60)), 60.0);
    // Native units pass through.
    EXPECT_DOUBLE_EQ(units.toDeviceVelocityUnit(7.0, CUnit(0, 0, 1)), 7.0);
    EXPECT_DOUBLE_EQ(units.toAccelerationUnit(7.0, CUnit(0, 0, 1)), 7.0);
}

TEST_F(AxisSiUnitsTest, ConversionsBetweenTheAxisUnitAndAnother)
{
    // The axis units are still the default millimetre ones. The first value is 1 mm in metres. In
    // the second, 90 degrees are 0.25 revolution, and at 1 mm per revolution that is 0.25 mm.
    EXPECT_DOUBLE_EQ(units.positionUnitToSiUnit(1.0, CUnit(0, 1, 1)), 0.001);
    EXPECT_DOUBLE_EQ(units.siUnitToPositionUnit(90.0, CUnit(0, 65, 1)), 0.25);
    EXPECT_DOUBLE_EQ(units.velocityUnitToSiUnit(1.0, CUnit(-3, 1, 60)), 60.0);
    EXPECT_DOUBLE_EQ(units.siUnitToVelocityUnit(60.0, CUnit(-3, 1, 60)), 1.0);
    EXPECT_DOUBLE_EQ(units.accelerationUnitToSiUnit(2.0, CUnit(0, 254, 1)), 2.0);
    EXPECT_DOUBLE_EQ(units.siUnitToAccelerationUnit(2.0, CUnit(0, 254, 1)), 2.0);
    // With a native unit on one side only the other side converts.
    EXPECT_DOUBLE_EQ(units.velocityUnitToSiUnit(1.0, CUnit(0, 0, 1)), 60000.0);
    EXPECT_DOUBLE_EQ(units.siUnitToPositionUnit(2048.0, CUnit(0, 0, 1)), 1.0);
}

TEST_F(AxisSiUnitsTest, LinearUnitsFollowTheAxisRevolutionsPerMetre)
{
    // The converter reference was taken before this configuration and must still see the new
    // value: 1 mm is now 0.001 × 500 = 0.5 revolution, or 1024 counts.
    boost::property_tree::ptree entry;
    entry.put("RevolutionsPerMeter", 500.0);
    axis.setProperties(entry);
    EXPECT_DOUBLE_EQ(units.toDevicePositionUnit(1.0), 1024.0);
    // Angles do not depend on it.
    EXPECT_DOUBLE_EQ(units.toDevicePositionUnit(90.0, CUnit(0, 65, 1)), 512.0);
}

TEST_F(AxisSiUnitsTest, ConverterWithoutAxisUsesTheDefaultRevolutionsPerMetre)
{
    // With no axis to ask, 1000 revolutions per metre is used, so 1 mm is again one revolution of
    // 2048 counts.
    const CAxisSiUnits standalone(nullptr, 2048.0, 1000.0, 1.0);
    EXPECT_DOUBLE_EQ(standalone.toDevicePositionUnit(1.0), 2048.0);
}

TEST_F(AxisSiUnitsTest, RefusesFactorsAndTimeBasesThatWouldDivideByZero)
{
    // NaN needs its own row because each ordered comparison with it is false, so a check written
    // as factor <= 0 would let it through.
    const double bad[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double factor : bad) {
        SCOPED_TRACE(factor);
        EXPECT_THROW(units.setDevPosUnitsPerRevolution(factor), std::invalid_argument);
        EXPECT_THROW(units.setDevVelocityUnitsPerRPM(factor), std::invalid_argument);
        EXPECT_THROW(units.setDevAccelUnitsPerRevPerSquareSecond(factor), std::invalid_argument);
        EXPECT_THROW(CAxisSiUnits(nullptr, factor, 1.0, 1.0), std::invalid_argument);
    }
    // A refused setter leaves the earlier factor in place, so the converter stays usable after the
    // exception.
    EXPECT_DOUBLE_EQ(units.devPosUnitsPerRevolution(), 2048.0);
    EXPECT_DOUBLE_EQ(units.devVelocityUnitsPerRPM(), 1000.0);
    EXPECT_DOUBLE_EQ(units.devAccelUnitsPerRevPerSquareSecond(), 1.0);

    // Velocity and acceleration divide by the time base, so zero and negative ones are refused
    // when a unit is stored and also when it is passed straight to a conversion. The stored unit
    // remains the old one.
    EXPECT_THROW(units.setVelocityUnit(CUnit(-3, 1, 0)), std::invalid_argument);
    EXPECT_THROW(units.setAccelerationUnit(CUnit(-3, 1, -60)), std::invalid_argument);
    EXPECT_EQ(units.velocityUnit(), CUnit(-3, 1, 1));
    EXPECT_THROW(units.toDeviceVelocityUnit(1.0, CUnit(-3, 1, 0)), std::invalid_argument);
}

} // namespace
