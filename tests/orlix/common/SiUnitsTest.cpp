// Tests of units, values with units, their CANopen form, units-library form
// and texts.
#include "orlix/common/SiUnits.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Orx::SiUnits::CUnit;
using Orx::SiUnits::CValueWithUnit;
namespace Si = Orx::SiUnits;
namespace p = units::precise;

// The arguments are the power of ten of the prefix, the code of the unit (68 is the litre) and the
// time base in seconds: -3, 68, 60 is millilitres per minute. The time base is plain seconds here,
// not the CANopen time code.
const CUnit kMlPerMin(-3, 68, 60);
const CUnit kLPerS(0, 68, 1);

TEST(SiUnitsTest, ConvertsBetweenPrefixesAndTimeBases)
{
    // A conversion scales by the prefixes and the time bases: 1500 ml/min * 0.001 / 60 = 0.025
    // l/s. The unit code is not compared, so 7 metres "convert" to 7 litres; callers have to make
    // sure that both units measure the same quantity.
    const struct
    {
        const char* name;
        CValueWithUnit value;
        CUnit to;
        double expected;
    } cases[] = {
        {"ml/min to l/s", CValueWithUnit(1500, kMlPerMin), kLPerS, 0.025},
        {"l/s to ml/min", CValueWithUnit(0.025, kLPerS), kMlPerMin, 1500},
        {"l/h to ml/s", CValueWithUnit(3.6, CUnit(0, 68, 3600)), CUnit(-3, 68, 1), 1},
        {"m to mm", CValueWithUnit(1.5, CUnit(0, 1, 1)), CUnit(-3, 1, 1), 1500},
        {"km to m", CValueWithUnit(2, CUnit(3, 1, 1)), CUnit(0, 1, 1), 2000},
        {"ul to ml", CValueWithUnit(250, CUnit(-6, 68, 1)), CUnit(-3, 68, 1), 0.25},
        {"numerator ignored", CValueWithUnit(7, CUnit(0, 1, 1)), CUnit(0, 68, 1), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is relative, so a new case needs a positive expected value: 0 would demand
        // an exact result, and a negative one would make the tolerance negative.
        EXPECT_NEAR(c.value.convertTo(c.to), c.expected, 1e-12 * c.expected);
        EXPECT_NEAR(c.value.convertTo(c.to.prefix(), c.to.numerator(), c.to.denominator()),
                    c.expected, 1e-12 * c.expected);
        const CValueWithUnit converted = c.value.convertToUnit(c.to);
        EXPECT_EQ(converted.unit(), c.to);
        EXPECT_NEAR(converted.value(), c.expected, 1e-12 * c.expected);
    }
}

TEST(SiUnitsTest, ChangeUnitConvertsButSetUnitDoesNot)
{
    CValueWithUnit v(1500, kMlPerMin);
    // changeUnit() keeps the quantity and rescales the number, whereas setUnit() below keeps the
    // number: 1500 ml/min becomes 1500 l/s, a different flow.
    v.changeUnit(kLPerS);
    EXPECT_DOUBLE_EQ(v.value(), 0.025);
    EXPECT_EQ(v.unit(), kLPerS);

    CValueWithUnit w(1500, kMlPerMin);
    w.setUnit(kLPerS);
    EXPECT_DOUBLE_EQ(w.value(), 1500);
    EXPECT_EQ(w.unitPrefix(), 0);
    EXPECT_EQ(w.unitNumerator(), 68);
    EXPECT_EQ(w.unitDenominator(), 1);

    CValueWithUnit x(0, -3, 68, 60);
    x.changeUnit(-3, 68, 1);
    EXPECT_EQ(x.unit(), CUnit(-3, 68, 1));

    CValueWithUnit ml(0, -3, 68, 1);
    // The unit passed in describes the new number; the object keeps its own unit and stores the
    // converted value, 0.5 * 1000 = 500.
    ml.setValueFrom(0.5, 0, 68, 1);  // 0.5 l into ml
    EXPECT_DOUBLE_EQ(ml.value(), 500);
    EXPECT_EQ(ml.unit(), CUnit(-3, 68, 1));

    const CValueWithUnit zeroBase(1, CUnit(0, 68, 0));  // denominator 0: no throw
    // A zero denominator shows up as infinity, not as an error, so a caller who needs a finite
    // number has to look at the unit beforehand.
    EXPECT_TRUE(std::isinf(zeroBase.convertTo(kLPerS)));
}

TEST(SiUnitsTest, ArithmeticKeepsTheLeftUnit)
{
    const CValueWithUnit m(1, 0, 1, 1);
    const CValueWithUnit mm(500, -3, 1, 1);
    // The right operand is converted to the unit of the left one. Swapping the operands gives the
    // same length but another number and unit: 1.5 m or 1500 mm.
    const CValueWithUnit sum1 = m + mm;
    EXPECT_DOUBLE_EQ(sum1.value(), 1.5);
    EXPECT_EQ(sum1.unit(), CUnit(0, 1, 1));
    const CValueWithUnit sum2 = mm + m;
    EXPECT_DOUBLE_EQ(sum2.value(), 1500);
    EXPECT_EQ(sum2.unit(), CUnit(-3, 1, 1));
    EXPECT_DOUBLE_EQ((m - mm).value(), 0.5);

    CValueWithUnit acc(100, -3, 1, 1);
    acc += m;
    // 1 m is added as 1000 mm: 100 + 1000 = 1100, and taking off 500 leaves 600.
    EXPECT_DOUBLE_EQ(acc.value(), 1100);
    acc -= mm;
    EXPECT_DOUBLE_EQ(acc.value(), 600);
}

TEST(SiUnitsTest, ComparisonsConvertExceptEquality)
{
    // One litre and 1000 ml are the same quantity in different fields. The ordering operators
    // convert first, so <= and >= both hold.
    const CValueWithUnit litre(1, 0, 68, 1);
    const CValueWithUnit ml1000(1000, -3, 68, 1);
    EXPECT_FALSE(litre < ml1000);
    EXPECT_FALSE(litre > ml1000);
    EXPECT_TRUE(litre <= ml1000);
    EXPECT_TRUE(litre >= ml1000);
    // Equality compares fields, inequality converts: neither holds here.
    EXPECT_FALSE(litre == ml1000);
    // Because of this, != cannot stand in for a negated ==: for these two values the negated == is
    // true and != is false.
    EXPECT_FALSE(litre != ml1000);

    const CValueWithUnit ml999(999, -3, 68, 1);
    EXPECT_TRUE(litre > ml999);
    EXPECT_TRUE(ml999 < litre);
    EXPECT_TRUE(litre != ml999);
    EXPECT_TRUE(litre == CValueWithUnit(1, 0, 68, 1));
    EXPECT_FALSE(litre == CValueWithUnit(1, 0, 68, 60));
}

TEST(SiUnitsTest, UnitBasics)
{
    // A unit is valid only if both its code and its time base are non-zero. The default unit (0,
    // 1, 1) is valid, so it cannot serve as a "not set" marker; invalidUnit() with its three zeros
    // can.
    EXPECT_FALSE(CUnit(0, 0, 1).isValid());
    EXPECT_FALSE(CUnit::invalidUnit().isValid());
    EXPECT_FALSE(CUnit(0, 1, 0).isValid());
    EXPECT_TRUE(CUnit(0, 1, 1).isValid());
    EXPECT_TRUE(CUnit() == CUnit(0, 1, 1));
    EXPECT_TRUE(CUnit::invalidUnit() == CUnit(0, 0, 0));
    // Takes prefix and code from the base unit and puts 60 in place of its time base.
    EXPECT_TRUE(CUnit::derivedUnit(CUnit(-3, 68, 1), 60) == kMlPerMin);
    EXPECT_FALSE(CUnit(-3, 68, 1) == kMlPerMin);

    CUnit u;
    u.setPrefix(-6);
    u.setNumerator(68);
    u.setDenominator(3600);
    EXPECT_TRUE(u == CUnit(-6, 68, 3600));
}

TEST(SiUnitsTest, CANopenByteLayout)
{
    // From the top byte down: prefix in two's complement (-3 is FD), unit code (68 is 44 hex),
    // time code (60 s is code 71, 47 hex), and a reserved zero byte. A plain unit has 01 in the
    // time byte, whatever time base the CUnit holds.
    EXPECT_EQ(kMlPerMin.toCANopenUnit(CUnit::DERIVED_UNIT).value(), 0xFD444700u);
    EXPECT_EQ(kMlPerMin.toCANopenUnit(CUnit::BASE_UNIT).value(), 0xFD440100u);
    EXPECT_EQ(CUnit(0, 1, 3600).toCANopenUnit(CUnit::DERIVED_UNIT).value(), 0x00014800u);
    EXPECT_EQ(CUnit(3, 16, 1).toCANopenUnit(CUnit::DERIVED_UNIT).value(), 0x03100300u);
    // Only the low byte of the numerator fits.
    EXPECT_EQ(CUnit(0, 0x1FE, 1).toCANopenUnit(CUnit::BASE_UNIT).numerator(), 0xFE);

    const CUnit fromRate(Zub::CCANopenSiUnit(0xFD444700u), CUnit::DERIVED_UNIT);
    EXPECT_TRUE(fromRate == kMlPerMin);
    // Read as a plain unit, the same 32 bits lose their time code and get time base 1.
    const CUnit fromBase(Zub::CCANopenSiUnit(0xFD444700u), CUnit::BASE_UNIT);
    EXPECT_TRUE(fromBase == CUnit(-3, 68, 1));
    // Byte 1 of a plain unit is ignored, even an unknown code.
    EXPECT_TRUE(CUnit(Zub::CCANopenSiUnit(0x00010500u), CUnit::BASE_UNIT) == CUnit(0, 1, 1));
    // 57 hex is 87, a second code for the second, so even read as a rate it gives time base 1.
    EXPECT_TRUE(CUnit(Zub::CCANopenSiUnit(0x00015700u), CUnit::DERIVED_UNIT) == CUnit(0, 1, 1));

    // This class holds the raw bytes: the third argument is the time code 71, not 60 seconds.
    // Translation between the two is done by CUnit.
    const Zub::CCANopenSiUnit raw(-3, 68, 71);
    EXPECT_EQ(raw.value(), 0xFD444700u);
    EXPECT_EQ(raw.prefix(), -3);
    EXPECT_EQ(raw.numerator(), 68);
    EXPECT_EQ(raw.denominator(), 71);
    EXPECT_EQ(raw.reserved(), 0);
}

TEST(SiUnitsTest, TimeCodes)
{
    // Codes 3 and 87 both mean one second, but the way back yields only 3, so a value that arrived
    // with 87 is written with another code.
    EXPECT_EQ(Si::orxFromCANopenTimeUnit(3), 1u);
    EXPECT_EQ(Si::orxFromCANopenTimeUnit(87), 1u);
    EXPECT_EQ(Si::orxFromCANopenTimeUnit(71), 60u);
    EXPECT_EQ(Si::orxFromCANopenTimeUnit(72), 3600u);
    EXPECT_EQ(Si::orxToCANopenTimeUnit(1), 3);
    EXPECT_EQ(Si::orxToCANopenTimeUnit(60), 71);
    EXPECT_EQ(Si::orxToCANopenTimeUnit(3600), 72);
}

TEST(SiUnitsTest, PreciseUnits)
{
    EXPECT_EQ(CUnit(0, 16, 1).toPreciseUnit(CUnit::BASE_UNIT), p::rad);
    EXPECT_EQ(CUnit(-3, 1, 1).toPreciseUnit(CUnit::BASE_UNIT), 0.001 * p::m);
    EXPECT_EQ(kMlPerMin.toPreciseUnit(CUnit::BASE_UNIT), p::mL);
    // Only the derived form divides by the time base; the plain form of the same unit is just
    // millilitres.
    EXPECT_EQ(kMlPerMin.toPreciseUnit(CUnit::DERIVED_UNIT), p::mL / p::min);
    EXPECT_EQ(CUnit(0, 33, 1).toPreciseUnit(CUnit::BASE_UNIT), p::N);
    EXPECT_EQ(CUnit(0, 65, 1).toPreciseUnit(CUnit::BASE_UNIT), p::deg);
    EXPECT_EQ(CUnit(0, 254, 3600).toPreciseUnit(CUnit::DERIVED_UNIT), p::rev / p::hr);
    // A plain unit ignores even an unknown time base.
    EXPECT_EQ(CUnit(0, 1, 30).toPreciseUnit(CUnit::BASE_UNIT), p::m);

    // The units-library form agrees with the SDK's own conversion.
    const CValueWithUnit flow(1500, kMlPerMin);
    // Both routes have to arrive at 0.025 l/s, which ties the unit table for the library to the
    // SDK's own arithmetic.
    EXPECT_NEAR(units::convert(flow.value(), kMlPerMin.toPreciseUnit(CUnit::DERIVED_UNIT),
                               kLPerS.toPreciseUnit(CUnit::DERIVED_UNIT)),
                flow.convertTo(kLPerS), 1e-15);

    // The prefix is a power of ten, but only listed powers are accepted; -4, for example, throws,
    // as shown further down.
    const struct
    {
        int prefix;
        double factor;
    } prefixes[] = {{3, 1e3}, {0, 1}, {-1, 0.1}, {-2, 0.01}, {-3, 1e-3},
                    {-6, 1e-6}, {-9, 1e-9}, {-12, 1e-12}};
    for (const auto& c : prefixes) {
        SCOPED_TRACE(c.prefix);
        EXPECT_EQ(Si::toPrecisePrefix(c.prefix), c.factor * p::one);
    }
    EXPECT_EQ(Si::toPreciseTimeUnit(60), p::min);
}

TEST(SiUnitsTest, Texts)
{
    // Texts never fail here, they leave out what they cannot name: prefix 3 prints no letter, code
    // 33 gives empty brackets although toPreciseUnit() knows it as newton, and a time base of 30
    // prints as 1. A text therefore cannot be turned back into its unit reliably.
    const struct
    {
        CUnit unit;
        CUnit::eUnitType type;
        const char* text;
    } cases[] = {
        {kMlPerMin, CUnit::BASE_UNIT, "[ml]"},
        {kMlPerMin, CUnit::DERIVED_UNIT, "Base: [ml]  Derived: [ml/min]"},
        {CUnit(3, 1, 1), CUnit::BASE_UNIT, "[m]"},
        {CUnit(0, 33, 1), CUnit::BASE_UNIT, "[]"},
        {CUnit(0, 68, 30), CUnit::DERIVED_UNIT, "Base: [l]  Derived: [l/1]"},
        {CUnit(-6, 254, 3600), CUnit::DERIVED_UNIT, "Base: [urev]  Derived: [urev/h]"},
        {CUnit(-12, 16, 1), CUnit::DERIVED_UNIT, "Base: [prad]  Derived: [prad/s]"},
        {CUnit(-9, 65, 1), CUnit::BASE_UNIT, "[ndeg]"},
        {CUnit(-1, 0, 1), CUnit::BASE_UNIT, "[ddev]"},
        {CUnit(-2, 1, 1), CUnit::BASE_UNIT, "[cm]"},
        {CUnit(-5, 99, 1), CUnit::BASE_UNIT, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.unit.toString(c.type), c.text);
    }

    EXPECT_EQ(CValueWithUnit(2.5, -3, 68, 1).toString(CUnit::BASE_UNIT), "2.500000 [ml]");
    EXPECT_EQ(CValueWithUnit(-1500, kMlPerMin).toString(CUnit::DERIVED_UNIT),
              "-1500.000000 Base: [ml]  Derived: [ml/min]");
    // A number text longer than 31 characters is cut.
    const std::string big = CValueWithUnit(1e40, 0, 1, 1).toString(CUnit::BASE_UNIT);
    // 1e40 has 41 digits before the point, so the cut removes the last ten of them along with the
    // decimals; the unit is appended afterwards and stays whole.
    EXPECT_EQ(big, "1000000000000000030378602842700 [m]");
}

// The call is stored, not run, when the table is built, so that its exception is raised inside the
// try block of the loop. The text serves twice: as the exact what() and as the end of the log
// line.
struct ThrowCase
{
    const char* name;
    std::function<void()> call;
    const char* text;
};

TEST(SiUnitsTest, UnknownInputsThrowAndLog)
{
    // The time base matters only for derived units, so those cases pass DERIVED_UNIT; a plain unit
    // would not throw. The unit with prefix -4 and code 0 is wrong in two ways, and its message
    // fixes the order: the prefix is checked first.
    const ThrowCase cases[] = {
        {"from time code", [] { Si::orxFromCANopenTimeUnit(5); }, "Unknown CANopen time unit 5"},
        {"from time code 255", [] { Si::orxFromCANopenTimeUnit(255); },
         "Unknown CANopen time unit 255"},
        {"to time code", [] { Si::orxToCANopenTimeUnit(30); }, "Unknown Orx time unit 30"},
        {"prefix", [] { Si::toPrecisePrefix(-4); }, "Unknown Orx unit prefix -4"},
        {"numerator", [] { Si::toPreciseUnit(0); }, "Unknown Orx unit 0"},
        {"time base", [] { Si::toPreciseTimeUnit(0); }, "Unknown Orx time unit 0"},
        {"rate to CANopen", [] { CUnit(-3, 68, 30).toCANopenUnit(CUnit::DERIVED_UNIT); },
         "Unknown Orx time unit 30"},
        {"rate from CANopen", [] { CUnit(Zub::CCANopenSiUnit(0xFD440500u), CUnit::DERIVED_UNIT); },
         "Unknown CANopen time unit 5"},
        {"unit numerator", [] { CUnit(0, 0, 1).toPreciseUnit(CUnit::BASE_UNIT); },
         "Unknown Orx unit 0"},
        {"unit prefix first", [] { CUnit(-4, 0, 1).toPreciseUnit(CUnit::BASE_UNIT); },
         "Unknown Orx unit prefix -4"},
        {"unit prefix", [] { CUnit(-4, 1, 1).toPreciseUnit(CUnit::BASE_UNIT); },
         "Unknown Orx unit prefix -4"},
        {"unit time base", [] { CUnit(0, 1, 30).toPreciseUnit(CUnit::DERIVED_UNIT); },
         "Unknown Orx time unit 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the call, so that it sees what is logged while throwing, and anew in each
        // round, so that the count covers one case only. It stands outside the try block because
        // it is still needed after the catch.
        OrxTest::CLogCapture log("ExceptionLogger");
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        // Exactly one entry is expected, also where a CUnit method reports the same error as the
        // free conversion function, so an error must not be logged again on its way up.
        EXPECT_EQ(log.count(std::string("Exception std::invalid_argument thrown: ") + c.text), 1);
    }
}

} // namespace
