#include "orlix/common/SiUnits.h"

#include "zub/EnumStringMap.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Orx {
namespace SiUnits {

namespace {

[[noreturn]] void throwInvalidArgument(const std::string& text)
{
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("ExceptionLogger")),
                    "Exception std::invalid_argument thrown: " << text);
    throw std::invalid_argument(text);
}

// Symbol tables of toString; built once, then only read.
const Zub::CEnumStringMap& prefixNames()
{
    static Zub::CEnumStringMap map;
    // The guard of this second static makes concurrent first callers wait
    // until the table is filled.
    static const bool filled = [] {
        map.insert(0, "");
        map.insert(-1, "d");
        map.insert(-2, "c");
        map.insert(-3, "m");
        map.insert(-6, "u");
        map.insert(-9, "n");
        map.insert(-12, "p");
        return true;
    }();
    (void)filled;
    return map;
}

const Zub::CEnumStringMap& numeratorNames()
{
    static Zub::CEnumStringMap map;
    static const bool filled = [] {
        map.insert(0, "dev");
        map.insert(1, "m");
        map.insert(16, "rad");
        map.insert(65, "deg");
        map.insert(68, "l");
        map.insert(254, "rev");
        return true;
    }();
    (void)filled;
    return map;
}

const Zub::CEnumStringMap& timeNames()
{
    static Zub::CEnumStringMap map;
    static const bool filled = [] {
        map.insert(1, "s");
        map.insert(60, "min");
        map.insert(3600, "h");
        return true;
    }();
    (void)filled;
    return map;
}

// v * 10^(fromPrefix - toPrefix) * (toDenominator / fromDenominator)
double convertValue(double value, int fromPrefix, int fromDenominator, int toPrefix,
                    int toDenominator)
{
    return value * std::pow(10.0, static_cast<double>(fromPrefix - toPrefix)) *
           (static_cast<double>(toDenominator) / static_cast<double>(fromDenominator));
}

} // namespace

// --- time codes and units-library forms -------------------------------------

std::uint32_t orxFromCANopenTimeUnit(std::uint8_t code)
{
    switch (code) {
    case 3:
    case 87:
        return 1;
    case 71:
        return 60;
    case 72:
        return 3600;
    default:
        throwInvalidArgument("Unknown CANopen time unit " + std::to_string(unsigned(code)));
    }
}

std::uint8_t orxToCANopenTimeUnit(std::uint32_t seconds)
{
    switch (seconds) {
    case 1:
        return 3;
    case 60:
        return 71;
    case 3600:
        return 72;
    default:
        throwInvalidArgument("Unknown Orx time unit " + std::to_string(seconds));
    }
}

units::precise_unit toPrecisePrefix(int prefix)
{
    namespace p = units::precise;
    switch (prefix) {
    case 3:
        return p::kilo;
    case 0:
        return p::one;
    case -1:
        return p::deci;
    case -2:
        return p::centi;
    case -3:
        return p::milli;
    case -6:
        return p::micro;
    case -9:
        return p::nano;
    case -12:
        return p::pico;
    default:
        throwInvalidArgument("Unknown Orx unit prefix " + std::to_string(prefix));
    }
}

units::precise_unit toPreciseUnit(int numerator)
{
    namespace p = units::precise;
    switch (numerator) {
    case 1:
        return p::meter;
    case 16:
        return p::radian;
    case 33:
        return p::newton;
    case 65:
        return p::degree;
    case 68:
        return p::liter;
    case 254:
        return p::revolution;
    default:
        throwInvalidArgument("Unknown Orx unit " + std::to_string(numerator));
    }
}

units::precise_unit toPreciseTimeUnit(std::uint32_t seconds)
{
    namespace p = units::precise;
    switch (seconds) {
    case 1:
        return p::second;
    case 60:
        return p::minute;
    case 3600:
        return p::hour;
    default:
        throwInvalidArgument("Unknown Orx time unit " + std::to_string(seconds));
    }
}

// --- CUnit ------------------------------------------------------------------

CUnit::CUnit(const Zub::CCANopenSiUnit& unit, eUnitType type)
    : m_prefix(unit.prefix()),
      m_numerator(unit.numerator()),
      m_denominator(type == DERIVED_UNIT ? static_cast<int>(orxFromCANopenTimeUnit(unit.denominator()))
                                         : 1)
{
}

CUnit CUnit::derivedUnit(const CUnit& unit, int denominator)
{
    CUnit result(unit);
    result.m_denominator = denominator;
    return result;
}

Zub::CCANopenSiUnit CUnit::toCANopenUnit(eUnitType type) const
{
    const std::uint8_t time =
        type == DERIVED_UNIT ? orxToCANopenTimeUnit(static_cast<std::uint32_t>(m_denominator)) : 1;
    return Zub::CCANopenSiUnit(m_prefix, static_cast<std::uint8_t>(m_numerator & 0xFF), time, 0);
}

units::precise_unit CUnit::toPreciseUnit(eUnitType type) const
{
    // Prefix first, so an unknown prefix is the error reported.
    const units::precise_unit prefix = toPrecisePrefix(m_prefix);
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
    m_value = convertValue(value, prefix, denominator, m_unit.prefix(), m_unit.denominator());
}

CValueWithUnit CValueWithUnit::operator+(const CValueWithUnit& other) const
{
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
    return a.value() >= b.convertTo(a.unit());
}

} // namespace SiUnits
} // namespace Orx
