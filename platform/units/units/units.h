// Small units layer: a unit is a multiplier on a product of powers of the
// SI base units (plus radian as its own dimension, so angles never convert
// silently into plain numbers). It multiplies, divides, compares, and
// converts values between units of the same dimension.
//
// Only what the SDK needs is here; the header has no dependencies beyond the
// standard library.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace units {

// Exponents of the base dimensions. Each exponent is small; int8_t keeps the
// type compact and the arithmetic exact.
class unit_data
{
public:
    constexpr unit_data() = default;
    constexpr unit_data(int meter, int kilogram, int second, int ampere = 0, int kelvin = 0,
                        int mole = 0, int candela = 0, int radian = 0)
        : m_(static_cast<std::int8_t>(meter)), kg_(static_cast<std::int8_t>(kilogram)),
          s_(static_cast<std::int8_t>(second)), a_(static_cast<std::int8_t>(ampere)),
          k_(static_cast<std::int8_t>(kelvin)), mol_(static_cast<std::int8_t>(mole)),
          cd_(static_cast<std::int8_t>(candela)), rad_(static_cast<std::int8_t>(radian))
    {
    }

    constexpr int meter() const { return m_; }
    constexpr int kg() const { return kg_; }
    constexpr int second() const { return s_; }
    constexpr int ampere() const { return a_; }
    constexpr int kelvin() const { return k_; }
    constexpr int mole() const { return mol_; }
    constexpr int candela() const { return cd_; }
    constexpr int radian() const { return rad_; }

    constexpr unit_data operator*(const unit_data& o) const
    {
        return unit_data(m_ + o.m_, kg_ + o.kg_, s_ + o.s_, a_ + o.a_, k_ + o.k_, mol_ + o.mol_,
                         cd_ + o.cd_, rad_ + o.rad_);
    }
    constexpr unit_data operator/(const unit_data& o) const
    {
        return unit_data(m_ - o.m_, kg_ - o.kg_, s_ - o.s_, a_ - o.a_, k_ - o.k_, mol_ - o.mol_,
                         cd_ - o.cd_, rad_ - o.rad_);
    }
    constexpr unit_data pow(int n) const
    {
        return unit_data(m_ * n, kg_ * n, s_ * n, a_ * n, k_ * n, mol_ * n, cd_ * n, rad_ * n);
    }
    constexpr bool operator==(const unit_data& o) const
    {
        return m_ == o.m_ && kg_ == o.kg_ && s_ == o.s_ && a_ == o.a_ && k_ == o.k_ &&
               mol_ == o.mol_ && cd_ == o.cd_ && rad_ == o.rad_;
    }
    constexpr bool operator!=(const unit_data& o) const { return !(*this == o); }
    // True when every exponent is 0 (a pure number).
    constexpr bool empty() const { return *this == unit_data(); }

private:
    std::int8_t m_ = 0;
    std::int8_t kg_ = 0;
    std::int8_t s_ = 0;
    std::int8_t a_ = 0;
    std::int8_t k_ = 0;
    std::int8_t mol_ = 0;
    std::int8_t cd_ = 0;
    std::int8_t rad_ = 0;
};

// Two multipliers count as equal when they differ by at most this relative
// amount; products such as 1e-3 * 1e-3 are not exact in binary.
constexpr double multiplier_tolerance = 1e-12;

constexpr bool multipliers_close(double a, double b)
{
    if (a == b)
        return true;
    const double diff = a > b ? a - b : b - a;
    const double aa = a < 0 ? -a : a;
    const double ab = b < 0 ? -b : b;
    const double scale = aa > ab ? aa : ab;
    return diff <= scale * multiplier_tolerance;
}

// A unit: value_in_base_units = value * multiplier(). A unit with a NaN
// multiplier is invalid (see precise::invalid).
class precise_unit
{
public:
    constexpr precise_unit() = default;
    constexpr explicit precise_unit(const unit_data& base, double multiplier = 1.0)
        : base_(base), multiplier_(multiplier)
    {
    }
    constexpr precise_unit(double multiplier, const precise_unit& unit)
        : base_(unit.base_), multiplier_(multiplier * unit.multiplier_)
    {
    }

    constexpr double multiplier() const { return multiplier_; }
    constexpr const unit_data& base_units() const { return base_; }

    constexpr precise_unit operator*(const precise_unit& o) const
    {
        return precise_unit(base_ * o.base_, multiplier_ * o.multiplier_);
    }
    constexpr precise_unit operator/(const precise_unit& o) const
    {
        return precise_unit(base_ / o.base_, multiplier_ / o.multiplier_);
    }
    constexpr precise_unit operator*(double factor) const
    {
        return precise_unit(base_, multiplier_ * factor);
    }
    constexpr precise_unit operator/(double divisor) const
    {
        return precise_unit(base_, multiplier_ / divisor);
    }
    precise_unit pow(int n) const { return precise_unit(base_.pow(n), std::pow(multiplier_, n)); }

    // Same dimension and multipliers equal within multiplier_tolerance.
    // Invalid units are never equal to anything.
    constexpr bool operator==(const precise_unit& o) const
    {
        return base_ == o.base_ && multipliers_close(multiplier_, o.multiplier_);
    }
    constexpr bool operator!=(const precise_unit& o) const { return !(*this == o); }

    // Same dimension, any multiplier: values can be converted between the two.
    constexpr bool has_same_base(const precise_unit& o) const { return base_ == o.base_; }

    bool is_valid() const { return std::isfinite(multiplier_) && multiplier_ != 0.0; }

private:
    unit_data base_;
    double multiplier_ = 1.0;
};

constexpr precise_unit operator*(double factor, const precise_unit& unit)
{
    return unit * factor;
}

constexpr precise_unit operator/(double value, const precise_unit& unit)
{
    return precise_unit(unit_data() / unit.base_units(), value / unit.multiplier());
}

// Named units. Everything is expressed in the SI base units.
namespace precise {
constexpr precise_unit one{unit_data()};
constexpr precise_unit meter{unit_data(1, 0, 0)};
constexpr precise_unit kg{unit_data(0, 1, 0)};
constexpr precise_unit second{unit_data(0, 0, 1)};
constexpr precise_unit ampere{unit_data(0, 0, 0, 1)};
constexpr precise_unit kelvin{unit_data(0, 0, 0, 0, 1)};
constexpr precise_unit radian{unit_data(0, 0, 0, 0, 0, 0, 0, 1)};

constexpr precise_unit m = meter;
constexpr precise_unit s = second;
constexpr precise_unit rad = radian;

constexpr precise_unit N = kg * m / (s * s);
constexpr precise_unit newton = N;
constexpr precise_unit m3 = m * m * m;
constexpr precise_unit L = 0.001 * m3;
constexpr precise_unit liter = L;
constexpr precise_unit min = 60.0 * s;
constexpr precise_unit minute = min;
constexpr precise_unit hr = 3600.0 * s;
constexpr precise_unit hour = hr;
constexpr precise_unit deg = 0.017453292519943295 * rad;  // pi / 180
constexpr precise_unit degree = deg;
constexpr precise_unit rev = 6.283185307179586 * rad;     // 2 pi
constexpr precise_unit revolution = rev;

// Decimal prefixes as pure factors.
constexpr precise_unit kilo = 1e3 * one;
constexpr precise_unit deci = 0.1 * one;
constexpr precise_unit centi = 0.01 * one;
constexpr precise_unit milli = 1e-3 * one;
constexpr precise_unit micro = 1e-6 * one;
constexpr precise_unit nano = 1e-9 * one;
constexpr precise_unit pico = 1e-12 * one;

constexpr precise_unit mm = milli * m;
constexpr precise_unit mL = milli * L;

// A unit that converts to nothing and equals nothing.
constexpr precise_unit invalid{unit_data(), std::numeric_limits<double>::quiet_NaN()};
} // namespace precise

// Thrown by convert() when the two units measure different quantities.
class dimension_error : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Text form for diagnostics: the multiplier followed by the base units with
// their exponents, for example "0.001 m^3" or "1 kg m s^-2".
inline std::string to_string(const precise_unit& unit)
{
    std::ostringstream out;
    out.precision(15);
    out << unit.multiplier();
    const unit_data& b = unit.base_units();
    const struct
    {
        const char* name;
        int exponent;
    } parts[] = {{"m", b.meter()},   {"kg", b.kg()},       {"s", b.second()},
                 {"A", b.ampere()},  {"K", b.kelvin()},    {"mol", b.mole()},
                 {"cd", b.candela()}, {"rad", b.radian()}};
    for (const auto& part : parts) {
        if (part.exponent == 0)
            continue;
        out << ' ' << part.name;
        if (part.exponent != 1)
            out << '^' << part.exponent;
    }
    return out.str();
}

inline std::ostream& operator<<(std::ostream& out, const precise_unit& unit)
{
    return out << to_string(unit);
}

// Whether a value can be converted from one unit into the other.
inline bool is_convertible(const precise_unit& from, const precise_unit& to)
{
    return from.is_valid() && to.is_valid() && from.has_same_base(to);
}

namespace detail {
// For convertible units only. Equal multipliers leave the value untouched
// rather than multiplying by a quotient that may not be exactly 1.
inline double rescale(double value, const precise_unit& from, const precise_unit& to) noexcept
{
    if (from.multiplier() == to.multiplier())
        return value;
    return value * (from.multiplier() / to.multiplier());
}
} // namespace detail

// The value given in `from`, expressed in `to`. Throws dimension_error when the
// units measure different quantities or one of them is invalid.
inline double convert(double value, const precise_unit& from, const precise_unit& to)
{
    if (!is_convertible(from, to)) {
        throw dimension_error("Cannot convert from [" + to_string(from) + "] to [" +
                              to_string(to) + "]: units of different dimension");
    }
    return detail::rescale(value, from, to);
}

// As convert(), but returns NaN instead of throwing on a dimension mismatch,
// for callers that check the result rather than catch.
inline double quiet_convert(double value, const precise_unit& from, const precise_unit& to) noexcept
{
    if (!is_convertible(from, to))
        return std::numeric_limits<double>::quiet_NaN();
    return detail::rescale(value, from, to);
}

} // namespace units
