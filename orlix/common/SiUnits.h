// Physical units as CANopen describes them (CiA 303-2): a power-of-ten
// prefix, a numerator unit code and, for rates, a time base in seconds; and
// values with such a unit, convertible between prefixes and time bases.
#pragma once

#include "orlix/common/orlix_common_export.h"
#include "zub/CANopenSiUnit.h"

#include "units/units.h"

#include <cstdint>
#include <string>

namespace Orx {
namespace SiUnits {

// Angle units by their numerator code.
enum ePositionUnitId {
    RADIAN = 16,
    DEGREE = 65,
};

class ORLIX_COMMON_EXPORT CUnit
{
public:
    // Whether the CANopen, units-library and text forms include the time base.
    enum eUnitType {
        BASE_UNIT = 0,     // plain unit
        DERIVED_UNIT = 1,  // numerator per denominator seconds
    };

    explicit CUnit(std::int8_t prefix = 0, int numerator = 1, int denominator = 1)
        : m_prefix(prefix), m_numerator(numerator), m_denominator(denominator)
    {
    }
    // Throws std::invalid_argument for a rate unit with an unknown time code.
    CUnit(const Zub::CCANopenSiUnit& unit, eUnitType type);

    std::int8_t prefix() const { return m_prefix; }
    int numerator() const { return m_numerator; }
    int denominator() const { return m_denominator; }
    void setPrefix(std::int8_t prefix) { m_prefix = prefix; }
    void setNumerator(int numerator) { m_numerator = numerator; }
    void setDenominator(int denominator) { m_denominator = denominator; }

    // A device-specific unit (code 0) is not valid.
    bool isValid() const { return m_numerator != 0 && m_denominator != 0; }
    static CUnit invalidUnit() { return CUnit(0, 0, 0); }
    static CUnit derivedUnit(const CUnit& unit, int denominator);

    // Throws std::invalid_argument for a rate unit whose time base has no code.
    Zub::CCANopenSiUnit toCANopenUnit(eUnitType type) const;
    // Throws std::invalid_argument for an unknown prefix, unit or time base.
    units::precise_unit toPreciseUnit(eUnitType type) const;
    // "[ml]" or "Base: [ml]  Derived: [ml/min]".
    std::string toString(eUnitType type) const;

private:
    std::int8_t m_prefix;
    int m_numerator;
    int m_denominator;
};

ORLIX_COMMON_EXPORT bool operator==(const CUnit& a, const CUnit& b);

class ORLIX_COMMON_EXPORT CValueWithUnit
{
public:
    CValueWithUnit(double value, const CUnit& unit) : m_value(value), m_unit(unit) {}
    explicit CValueWithUnit(double value = 0.0, std::int8_t prefix = 0, int numerator = 1,
                            int denominator = 1)
        : m_value(value), m_unit(prefix, numerator, denominator)
    {
    }

    double value() const { return m_value; }
    void setValue(double value) { m_value = value; }
    // Replaces the unit without converting the value.
    const CUnit& unit() const { return m_unit; }
    void setUnit(const CUnit& unit) { m_unit = unit; }
    std::int8_t unitPrefix() const { return m_unit.prefix(); }
    int unitNumerator() const { return m_unit.numerator(); }
    int unitDenominator() const { return m_unit.denominator(); }

    // The value expressed in another unit. Only prefix and time base take
    // part; the caller converts only between units of the same kind.
    double convertTo(const CUnit& unit) const;
    double convertTo(std::int8_t prefix, int numerator, int denominator) const;
    CValueWithUnit convertToUnit(const CUnit& unit) const;
    // Converts the value and takes the new unit.
    void changeUnit(const CUnit& unit);
    void changeUnit(std::int8_t prefix, int numerator, int denominator);
    // Stores value, given in (prefix, numerator, denominator), in the own unit.
    void setValueFrom(double value, std::int8_t prefix, int numerator, int denominator);

    // Results are in the left operand's unit.
    CValueWithUnit operator+(const CValueWithUnit& other) const;
    CValueWithUnit operator-(const CValueWithUnit& other) const;
    CValueWithUnit& operator+=(const CValueWithUnit& other);
    CValueWithUnit& operator-=(const CValueWithUnit& other);

    // "2.500000 [ml]".
    std::string toString(CUnit::eUnitType type) const;

private:
    double m_value;
    CUnit m_unit;
};

// Same value and same unit fields; no conversion.
ORLIX_COMMON_EXPORT bool operator==(const CValueWithUnit& a, const CValueWithUnit& b);
// The others compare a's value with b converted into a's unit, so operator!=
// is not the negation of operator==: 1 l and 1000 ml are neither.
ORLIX_COMMON_EXPORT bool operator!=(const CValueWithUnit& a, const CValueWithUnit& b);
ORLIX_COMMON_EXPORT bool operator<(const CValueWithUnit& a, const CValueWithUnit& b);
ORLIX_COMMON_EXPORT bool operator<=(const CValueWithUnit& a, const CValueWithUnit& b);
ORLIX_COMMON_EXPORT bool operator>(const CValueWithUnit& a, const CValueWithUnit& b);
ORLIX_COMMON_EXPORT bool operator>=(const CValueWithUnit& a, const CValueWithUnit& b);

// Time codes of CANopen: 3 (and 87 when read) seconds, 71 minutes, 72 hours.
ORLIX_COMMON_EXPORT std::uint32_t orxFromCANopenTimeUnit(std::uint8_t code);
ORLIX_COMMON_EXPORT std::uint8_t orxToCANopenTimeUnit(std::uint32_t seconds);

// Units-library forms of prefix, numerator code and time base; each throws
// std::invalid_argument for a value it does not know.
ORLIX_COMMON_EXPORT units::precise_unit toPrecisePrefix(int prefix);
ORLIX_COMMON_EXPORT units::precise_unit toPreciseUnit(int numerator);
ORLIX_COMMON_EXPORT units::precise_unit toPreciseTimeUnit(std::uint32_t seconds);

} // namespace SiUnits
} // namespace Orx
