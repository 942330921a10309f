/*
 * Converts physical units between CANopen codes, units-library units and display text, and
 * converts values between prefixes and time bases. Constant tables hold the known codes; the code
 * and library conversions search them and turn a miss into std::invalid_argument, while toString
 * reads name maps built from the same tables. Value arithmetic bypasses the tables: it goes
 * through convertValue, which works on the bare prefix and denominator numbers. Sums and ordering
 * comparisons first bring the right operand into the left operand's unit. The shared name maps are
 * filled once and are constant afterwards.
 */
#include "orlix/common/SiUnits.h"

#include "orlix/common/LoggedThrow.h"
#include "zub/EnumStringMap.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Orx {
namespace SiUnits {

namespace {

// Being noreturn, it lets orxFromCANopenTimeUnit end without a return value and lets callers
// dereference a looked-up entry right after their null check.
[[noreturn]] void throwInvalidArgument(const std::string& text)
{
    throwLogged<std::invalid_argument>("std::invalid_argument", text);
}

namespace p = units::precise;

// The tables of the CiA 303-2 codes the SDK knows: code, symbol (null: none)
// and meaning in the units library (invalid: none).
struct CodeEntry
{
    // For prefixes the code is the power of ten itself, so -3 is milli; for numerators it is the
    // unit code.
    int code;
    const char* name;
    units::precise_unit unit;
};

// An empty symbol differs from a null one: prefix 0 enters the name map with "", whereas prefix 3
// is left out of it.
constexpr CodeEntry kPrefixes[] = {
    {3, nullptr, p::kilo}, {0, "", p::one},      {-1, "d", p::deci}, {-2, "c", p::centi},
    {-3, "m", p::milli},   {-6, "u", p::micro},  {-9, "n", p::nano}, {-12, "p", p::pico},
};

// Code 0 has a name but no library unit, so it can be printed although toPreciseUnit rejects it.
// Code 33 is the reverse.
constexpr CodeEntry kNumerators[] = {
    {0, "dev", p::invalid},   {1, "m", p::meter},    {16, "rad", p::radian},
    {33, nullptr, p::newton}, {65, "deg", p::degree}, {68, "l", p::liter},
    {254, "rev", p::revolution},
};

struct TimeBaseEntry
{
    // The key of the table, and the form in which CUnit keeps its denominator.
    std::uint32_t seconds;
    const char* name;
    std::uint8_t canopenCode;
    units::precise_unit unit;
};

constexpr TimeBaseEntry kTimeBases[] = {
    {1, "s", 3, p::second},
    {60, "min", 71, p::minute},
    {3600, "h", 72, p::hour},
};
// Another code for seconds that devices send; written back as 3.
constexpr std::uint8_t kAltSecondsCode = 87;

// Taking the array by reference deduces its length, so a new table row needs no other change. The
// result points into the constant table and stays valid; null means an unknown code, which callers
// must check.
template <std::size_t N>
const CodeEntry* findCode(const CodeEntry (&table)[N], int code)
{
    for (const CodeEntry& entry : table) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

const TimeBaseEntry* findTimeBase(std::uint32_t seconds)
{
    for (const TimeBaseEntry& entry : kTimeBases) {
        if (entry.seconds == seconds)
            return &entry;
    }
    return nullptr;
}

// The two overloads choose the map key for buildNames: the code here, the seconds for time bases,
// because toString looks times up by m_denominator.
int keyOf(const CodeEntry& entry)
{
    return entry.code;
}

int keyOf(const TimeBaseEntry& entry)
{
    return static_cast<int>(entry.seconds);
}

// Symbol tables of toString, built on first use (thread-safe static
// initialisation), then only read.
template <typename Entry, std::size_t N>
std::unique_ptr<const Zub::CEnumStringMap> buildNames(const Entry (&table)[N])
{
    auto map = std::make_unique<Zub::CEnumStringMap>();
    for (const Entry& entry : table) {
        if (entry.name)
            map->insert(keyOf(entry), entry.name);
    }
    return map;
}

// A function-local static is ready even when toString is called while other static objects are
// still being constructed.
const Zub::CEnumStringMap& prefixNames()
{
    static const auto map = buildNames(kPrefixes);
    return *map;
}

const Zub::CEnumStringMap& numeratorNames()
{
    static const auto map = buildNames(kNumerators);
    return *map;
}

const Zub::CEnumStringMap& timeNames()
{
    static const auto map = buildNames(kTimeBases);
    return *map;
}

// v * 10^(fromPrefix - toPrefix) * (toDenominator / fromDenominator)
double convertValue(double value, int fromPrefix, int fromDenominator, int toPrefix,
                    int toDenominator)
{
    // Prefixes subtract as exponents: 2.5 l to ml is 2.5 * 10^(0 - -3) = 2500. Denominators form a
    // ratio: 120 ml/min to ml/s is 120 * 1/60 = 2. Any exponent works here, even one kPrefixes
    // lacks. A zero fromDenominator raises no exception; the floating-point division gives an
    // infinity or not-a-number.
    return value * std::pow(10.0, static_cast<double>(fromPrefix - toPrefix)) *
           (static_cast<double>(toDenominator) / static_cast<double>(fromDenominator));
}

} // namespace

// --- time codes and units-library forms -------------------------------------

std::uint32_t orxFromCANopenTimeUnit(std::uint8_t code)
{
    // Tested ahead of the table, which holds a single code per time base.
    if (code == kAltSecondsCode)
        return 1;
    for (const TimeBaseEntry& entry : kTimeBases) {
        if (entry.canopenCode == code)
            return entry.seconds;
    }
    throwInvalidArgument("Unknown CANopen time unit " + std::to_string(unsigned(code)));
}

std::uint8_t orxToCANopenTimeUnit(std::uint32_t seconds)
{
    const TimeBaseEntry* entry = findTimeBase(seconds);
    if (!entry)
        throwInvalidArgument("Unknown Orx time unit " + std::to_string(seconds));
    return entry->canopenCode;
}

units::precise_unit toPrecisePrefix(int prefix)
{
    const CodeEntry* entry = findCode(kPrefixes, prefix);
    if (!entry)
        throwInvalidArgument("Unknown Orx unit prefix " + std::to_string(prefix));
    return entry->unit;
}

units::precise_unit toPreciseUnit(int numerator)
{
    // Two cases fail alike: a code missing from the table, and code 0, which is found but carries
    // the invalid unit.
    const CodeEntry* entry = findCode(kNumerators, numerator);
    if (!entry || !entry->unit.is_valid())
        throwInvalidArgument("Unknown Orx unit " + std::to_string(numerator));
    return entry->unit;
}

units::precise_unit toPreciseTimeUnit(std::uint32_t seconds)
{
    const TimeBaseEntry* entry = findTimeBase(seconds);
    if (!entry)
        throwInvalidArgument("Unknown Orx time unit " + std::to_string(seconds));
    return entry->unit;
}

// --- CUnit ------------------------------------------------------------------

CUnit::CUnit(const Zub::CCANopenSiUnit& unit, eUnitType type)
    : m_prefix(unit.prefix()),
      m_numerator(unit.numerator()),
      m_denominator(type == DERIVED_UNIT ? static_cast<int>(orxFromCANopenTimeUnit(unit.denominator()))
                                         : 1)
{
}

// Works on a copy, so the given unit keeps its denominator. The new one is not checked until a
// conversion needs its table entry.
CUnit CUnit::derivedUnit(const CUnit& unit, int denominator)
{
    CUnit result(unit);
    result.m_denominator = denominator;
    return result;
}

Zub::CCANopenSiUnit CUnit::toCANopenUnit(eUnitType type) const
{
    // The denominator is looked up for rates only, so a plain unit converts whatever it holds. A
    // negative one becomes a huge unsigned number, -1 for instance 4294967295, matches no entry
    // and throws.
    const std::uint8_t time =
        type == DERIVED_UNIT ? orxToCANopenTimeUnit(static_cast<std::uint32_t>(m_denominator)) : 1;
    // Prefix and numerator are not checked against the tables; just the low eight bits of the
    // numerator are kept.
    return Zub::CCANopenSiUnit(m_prefix, static_cast<std::uint8_t>(m_numerator & 0xFF), time, 0);
}

units::precise_unit CUnit::toPreciseUnit(eUnitType type) const
{
    // Prefix first, so an unknown prefix is the error reported.
    const units::precise_unit prefix = toPrecisePrefix(m_prefix);
    // The qualification is needed: inside this member the plain name would find
    // CUnit::toPreciseUnit and hide the free function.
    const units::precise_unit unit = SiUnits::toPreciseUnit(m_numerator);
    if (type == BASE_UNIT)
        return prefix * unit;
    const units::precise_unit time = toPreciseTimeUnit(static_cast<std::uint32_t>(m_denominator));
    return prefix * unit / time;
}

std::string CUnit::toString(eUnitType type) const
{
    static const std::string noName;
    static const std::string noTime = "1";
    const std::string base =
        prefixNames().toString(m_prefix, noName) + numeratorNames().toString(m_numerator, noName);
    if (type == BASE_UNIT)
        return "[" + base + "]";
    return "Base: [" + base + "]  Derived: [" + base + "/" +
           timeNames().toString(m_denominator, noTime) + "]";
}

bool operator==(const CUnit& a, const CUnit& b)
{
    return a.prefix() == b.prefix() && a.numerator() == b.numerator() &&
           a.denominator() == b.denominator();
}

// --- CValueWithUnit -----------------------------------------------------------

double CValueWithUnit::convertTo(const CUnit& unit) const
{
    // Denominators take part for plain units too; with the default of 1 on both sides their ratio
    // is 1.
    return convertValue(m_value, m_unit.prefix(), m_unit.denominator(), unit.prefix(),
                        unit.denominator());
}

double CValueWithUnit::convertTo(std::int8_t prefix, int numerator, int denominator) const
{
    return convertTo(CUnit(prefix, numerator, denominator));
}

CValueWithUnit CValueWithUnit::convertToUnit(const CUnit& unit) const
{
    return CValueWithUnit(convertTo(unit), unit);
}

void CValueWithUnit::changeUnit(const CUnit& unit)
{
    // The value must be converted before m_unit is replaced, because convertTo reads the old unit
    // from it.
    m_value = convertTo(unit);
    m_unit = unit;
}

void CValueWithUnit::changeUnit(std::int8_t prefix, int numerator, int denominator)
{
    changeUnit(CUnit(prefix, numerator, denominator));
}

void CValueWithUnit::setValueFrom(double value, std::int8_t prefix, int /*numerator*/,
                                  int denominator)
{
    // Converts inwards and leaves the own unit alone: 500 with prefix -3, stored in a unit with
    // prefix 0, becomes 0.5. The numerator is ignored, so the caller must pass a unit of the same
    // kind.
    m_value = convertValue(value, prefix, denominator, m_unit.prefix(), m_unit.denominator());
}

CValueWithUnit CValueWithUnit::operator+(const CValueWithUnit& other) const
{
    // For 1 l + 500 ml the right side becomes 0.5, giving 1.5 l.
    return CValueWithUnit(m_value + other.convertTo(m_unit), m_unit);
}

CValueWithUnit CValueWithUnit::operator-(const CValueWithUnit& other) const
{
    return CValueWithUnit(m_value - other.convertTo(m_unit), m_unit);
}

CValueWithUnit& CValueWithUnit::operator+=(const CValueWithUnit& other)
{
    m_value += other.convertTo(m_unit);
    return *this;
}

CValueWithUnit& CValueWithUnit::operator-=(const CValueWithUnit& other)
{
    m_value -= other.convertTo(m_unit);
    return *this;
}

std::string CValueWithUnit::toString(CUnit::eUnitType type) const
{
    char buffer[32];
    // Fixed notation with six decimals, so 0.00000025 prints as 0.000000.
    std::snprintf(buffer, sizeof(buffer), "%f", m_value);
    return std::string(buffer) + " " + m_unit.toString(type);
}

bool operator==(const CValueWithUnit& a, const CValueWithUnit& b)
{
    return a.value() == b.value() && a.unit() == b.unit();
}

bool operator!=(const CValueWithUnit& a, const CValueWithUnit& b)
{
    return a.value() != b.convertTo(a.unit());
}

bool operator<(const CValueWithUnit& a, const CValueWithUnit& b)
{
    // 2 l < 2500 ml compares 2 with 2.5. The comparison has no tolerance, so rounding in the
    // conversion can decide between nearly equal values.
    return a.value() < b.convertTo(a.unit());
}

bool operator<=(const CValueWithUnit& a, const CValueWithUnit& b)
{
    return a.value() <= b.convertTo(a.unit());
}

bool operator>(const CValueWithUnit& a, const CValueWithUnit& b)
{
    return a.value() > b.convertTo(a.unit());
}

bool operator>=(const CValueWithUnit& a, const CValueWithUnit& b)
{
    // With not-a-number on either side this is false, as are the other ordering operators, so it
    // cannot be replaced by negating operator<.
    return a.value() >= b.convertTo(a.unit());
}

} // namespace SiUnits
} // namespace Orx
