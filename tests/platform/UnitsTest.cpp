// Tests of the units layer: unit arithmetic, comparison and conversion.
#include "units/units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using units::precise_unit;
using units::unit_data;
namespace p = units::precise;

TEST(UnitsTest, MultiplicationAddsExponentsAndMultipliesFactors)
{
    // The exponents stand for metre, kilogram and second, in that order. A millilitre is 1e-6 m^3
    // and a minute 60 s, which gives (3, 0, -1) and the factor 1e-6 / 60.
    const precise_unit perMinute = p::mL / p::min;
    EXPECT_EQ(perMinute.base_units(), unit_data(3, 0, -1));
    EXPECT_DOUBLE_EQ(perMinute.multiplier(), 1e-6 / 60.0);

    EXPECT_EQ(p::N.base_units(), unit_data(1, 1, -2));
    EXPECT_DOUBLE_EQ(p::N.multiplier(), 1.0);

    // Equal exponents cancel out, and the result has the same empty base as a plain number.
    EXPECT_EQ((p::m / p::m).base_units(), unit_data());
    EXPECT_TRUE((p::m / p::m).base_units().empty());
    EXPECT_EQ(p::m.pow(3), p::m3);
    EXPECT_EQ((1.0 / p::s).base_units(), unit_data(0, 0, -1));
    EXPECT_DOUBLE_EQ((2.0 / p::min).multiplier(), 2.0 / 60.0);
    // A plain number changes only the multiplier, so a metre divided by 1000 equals the predefined
    // millimetre.
    EXPECT_EQ(p::m / 1000.0, p::mm);
    EXPECT_EQ(precise_unit(1e-3, p::L), p::mL);
}

TEST(UnitsTest, EqualityToleratesRoundingButNotOtherDimensions)
{
    EXPECT_EQ(p::milli * p::L, p::micro * p::m3);  // 1e-3 * 1e-3 is not exact in binary
    EXPECT_EQ(p::milli * p::m, p::mm);
    EXPECT_NE(p::mm, p::m);
    EXPECT_NE(p::rad, p::one);  // an angle is not a plain number
    EXPECT_NE(p::m, p::s);
    // Like NaN, the invalid unit is not equal even to itself. Comparing with it cannot detect it,
    // so is_valid has to be asked.
    EXPECT_NE(p::invalid, p::invalid);
    EXPECT_FALSE(p::invalid.is_valid());
    EXPECT_TRUE(p::one.is_valid());
}

// One conversion with its result written out as a number, so that the library is not checked
// against its own arithmetic.
struct ConversionCase
{
    const char* name;
    double value;
    precise_unit from;
    precise_unit to;
    double expected;
};

TEST(UnitsTest, ConvertsBetweenUnitsOfOneDimension)
{
    const ConversionCase cases[] = {
        {"mm to m", 1500.0, p::mm, p::m, 1.5},
        {"m to mm", 0.25, p::m, p::mm, 250.0},
        {"l to ml", 2.0, p::L, p::mL, 2000.0},
        {"m3 to l", 1.0, p::m3, p::L, 1000.0},
        {"ml/min to l/s", 1500.0, p::mL / p::min, p::L / p::s, 0.025},
        {"h to s", 1.5, p::hr, p::s, 5400.0},
        {"deg to rad", 180.0, p::deg, p::rad, 3.141592653589793},
        {"rev to deg", 1.0, p::rev, p::deg, 360.0},
        {"kN to N", 2.0, p::kilo * p::N, p::N, 2000.0},
        {"same unit", 7.25, p::m, p::m, 7.25},
    };
    // Both conversion functions must agree when the units fit. For example, 1500 ml/min is 1.5
    // l/min, and divided by 60 that is 0.025 l/s. The tolerance is relative to the expected value,
    // so a case expecting 0 would have to match exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(units::is_convertible(c.from, c.to));
        EXPECT_NEAR(units::convert(c.value, c.from, c.to), c.expected, std::fabs(c.expected) * 1e-12);
        EXPECT_NEAR(units::quiet_convert(c.value, c.from, c.to), c.expected,
                    std::fabs(c.expected) * 1e-12);
    }
}

// On the way, 123.456 ml/min becomes 7.40736 l/h (times 60, divided by 1000). Volume and time both
// change, so both factors have to cancel on the way back.
TEST(UnitsTest, ConversionRoundTripKeepsTheValue)
{
    const double value = 123.456;
    const double there = units::convert(value, p::mL / p::min, p::L / p::hr);
    EXPECT_NEAR(units::convert(there, p::L / p::hr, p::mL / p::min), value, 1e-12 * value);
}

// One differing exponent is enough for a mismatch: a rate and a volume differ only in time. The
// two functions report it differently: convert throws, while quiet_convert returns NaN, which the
// caller has to test for.
TEST(UnitsTest, DimensionMismatchIsReported)
{
    const struct
    {
        const char* name;
        precise_unit from;
        precise_unit to;
    } cases[] = {
        {"length to time", p::m, p::s},
        {"volume to length", p::L, p::m},
        {"angle to number", p::deg, p::one},
        {"rate to volume", p::L / p::s, p::L},
        {"invalid source", p::invalid, p::m},
        {"invalid target", p::m, p::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(units::is_convertible(c.from, c.to));
        EXPECT_THROW(units::convert(1.0, c.from, c.to), units::dimension_error);
        EXPECT_TRUE(std::isnan(units::quiet_convert(1.0, c.from, c.to)));
    }
    // Caught by hand because EXPECT_THROW does not look at the text. Catching the standard type
    // also shows that callers need not know dimension_error.
    try {
        units::convert(1.0, p::m, p::s);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cannot convert from [1 m] to [1 s]: units of different dimension");
    }
}

TEST(UnitsTest, TextNamesMultiplierAndBaseUnits)
{
    // The text is built from the multiplier and base units, so the name litre is lost. A unit
    // without base units prints as its number alone, and 2 pi is cut to 15 significant digits.
    EXPECT_EQ(units::to_string(p::L), "0.001 m^3");
    EXPECT_EQ(units::to_string(p::N), "1 m kg s^-2");
    EXPECT_EQ(units::to_string(p::one), "1");
    EXPECT_EQ(units::to_string(p::rev), "6.28318530717959 rad");
}

} // namespace
