/*
 * Keeps a syringe's geometry and limits and derives volumes from them. Millilitres per millimetre
 * and inner diameter describe the same cross-section, so the constructor and the diameter setter
 * compute one from the other. Construction accepts any numbers; the geometry checks are separate
 * calls. The volume setters compare with the syringe volume of the moment, so geometry has to be
 * set before the limits.
 */
#include "orlix/device/pump/Syringe.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/pump/PumpTolerance_p.h"
#include "zub/ApproximatelyEqual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orx {

namespace {

constexpr double kPi = 3.141592653589793;

// One millilitre is 1000 cubic millimetres, so millilitres per millimetre times 1000 is the bore's
// area in square millimetres. 0.1 ml/mm gives 100 mm², hence 2 * sqrt(100 / pi), about 11.28 mm. A
// negative input gives not-a-number, which the geometry check rejects.
double diameterFrom(double milliLitersPerMillimeter)
{
    return 2.0 * std::sqrt(milliLitersPerMillimeter * 1000.0 / kPi);
}

double milliLitersPerMillimeterFrom(double diameter)
{
    return diameter * diameter * 0.25 * kPi / 1000.0;
}

bool isFinitePositive(double value)
{
    return std::isfinite(value) && value > 0.0;
}

[[noreturn]] void throwRange(double minimum, double value, double maximum,
                             const std::string& text)
{
    throwLoggedRange<COutOfRangeException>("COutOfRangeException", minimum, value, maximum, text);
}

} // namespace

CSyringe::CSyringe() : CSyringe(0.1, 50.0) {}

CSyringe::CSyringe(double milliLitersPerMillimeter, double maximumPistonStroke_mm)
    : m_milliLitersPerMillimeter(milliLitersPerMillimeter),
      m_innerDiameter_mm(diameterFrom(milliLitersPerMillimeter)),
      m_maximumPistonStroke_mm(maximumPistonStroke_mm)
{
}

CSyringe::~CSyringe() = default;

CSyringe CSyringe::fromMillilitersPerMillimeter(double milliLitersPerMillimeter,
                                                double maximumPistonStroke_mm)
{
    return CSyringe(milliLitersPerMillimeter, maximumPistonStroke_mm);
}

CSyringe CSyringe::fromInnerDiameter_mm(double innerDiameter_mm, double maximumPistonStroke_mm)
{
    return CSyringe(milliLitersPerMillimeterFrom(innerDiameter_mm), maximumPistonStroke_mm);
}

CSyringe CSyringe::fromMaximumVolume(double milliLitersPerMillimeter, double volume_ml)
{
    // The stroke is volume over cross-section: 5 ml at 0.1 ml/mm needs 50 mm.
    return CSyringe(milliLitersPerMillimeter, volume_ml / milliLitersPerMillimeter);
}

CSyringe CSyringe::fromScaleLengthAnVolume(double scaleLength_mm, double scaleVolume_ml,
                                           double maximumPistonStroke_mm)
{
    // The scale printed on the barrel yields the cross-section: 6 ml over 60 mm is 0.1 ml/mm.
    return CSyringe(scaleVolume_ml / scaleLength_mm, maximumPistonStroke_mm);
}

CSyringe CSyringe::invalid()
{
    // Negative values fail the geometry check, and the diameter derived from them is not a number.
    return CSyringe(-1.0, -1.0);
}

double CSyringe::milliLitersPerPositionUnit() const
{
    return m_milliLitersPerMillimeter;
}

double CSyringe::maximumVolume_ml() const
{
    return m_maximumVolume_ml > 0.0 ? m_maximumVolume_ml : syringeVolume_ml();
}

double CSyringe::syringeVolume_ml() const
{
    return m_maximumPistonStroke_mm * m_milliLitersPerMillimeter;
}

double CSyringe::maximumDosableVolume(const SiUnits::CUnit& unit) const
{
    return SiUnits::CValueWithUnit(maximumVolume_ml(), -3, 68, 1)
        .convertTo(unit.prefix(), unit.numerator(), 1);
}

double CSyringe::minimumVolume(const SiUnits::CUnit& unit) const
{
    return SiUnits::CValueWithUnit(m_minimumVolume_ml, -3, 68, 1)
        .convertTo(unit.prefix(), unit.numerator(), 1);
}

void CSyringe::setInnerDiameter(double innerDiameter_mm)
{
    // The diameter is kept as given because squaring loses its sign; a negative one is still
    // caught by the geometry check.
    m_innerDiameter_mm = innerDiameter_mm;
    m_milliLitersPerMillimeter = milliLitersPerMillimeterFrom(innerDiameter_mm);
}

void CSyringe::setMaximumPistonStroke(double stroke_mm)
{
    m_maximumPistonStroke_mm = stroke_mm;
}

void CSyringe::setMaximumPressure(double pressure_bar)
{
    m_maximumPressure_bar = pressure_bar;
}

void CSyringe::setMaximumVolume(double volume_ml)
{
    const double syringeVolume = syringeVolume_ml();
    // The bounds have a relative slack of 1e-5, so for a 5 ml syringe 5.00004 passes and 5.001
    // throws. Not-a-number needs its own test because its comparisons are all false. A limit of 0
    // passes when the minimum is 0, but then maximumVolume_ml() falls back to the syringe volume.
    if (PumpTolerance::exceeds(m_minimumVolume_ml, volume_ml) ||
        PumpTolerance::exceeds(volume_ml, syringeVolume) || std::isnan(volume_ml))
        throwRange(m_minimumVolume_ml, volume_ml, syringeVolume,
                   "Cannot set maximum syringe volume.");
    m_maximumVolume_ml = volume_ml;
}

void CSyringe::setMinimumVolume(double volume_ml)
{
    const double syringeVolume = syringeVolume_ml();
    // The slack is relative, so against 0 it vanishes and even a tiny negative volume is refused.
    if (PumpTolerance::exceeds(0.0, volume_ml) ||
        PumpTolerance::exceeds(volume_ml, syringeVolume) || std::isnan(volume_ml))
        throwRange(0.0, volume_ml, syringeVolume, "Cannot set minimum syringe volume.");
    m_minimumVolume_ml = volume_ml;
}

bool CSyringe::hasValidGeometry() const
{
    return isFinitePositive(m_milliLitersPerMillimeter) && isFinitePositive(m_innerDiameter_mm) &&
           isFinitePositive(m_maximumPistonStroke_mm);
}

void CSyringe::throwIfInvalidGeometry() const
{
    const double largest = std::numeric_limits<double>::max();
    if (!isFinitePositive(m_milliLitersPerMillimeter))
        throwRange(0.0, m_milliLitersPerMillimeter, largest,
                   "Syringe millilitres per millimetre must be finite and positive.");
    if (!isFinitePositive(m_innerDiameter_mm))
        throwRange(0.0, m_innerDiameter_mm, largest,
                   "Syringe inner diameter must be finite and positive.");
    if (!isFinitePositive(m_maximumPistonStroke_mm))
        throwRange(0.0, m_maximumPistonStroke_mm, largest,
                   "Syringe piston stroke must be finite and positive.");
}

bool operator==(const CSyringe& a, const CSyringe& b)
{
    // The stored maximum-volume field is compared, not the effective maximum: a syringe whose
    // limit was set to its full volume differs from one with no limit set.
    return Zub::approximatelyEqual(a.milliLitersPerMillimeter(), b.milliLitersPerMillimeter()) &&
           Zub::approximatelyEqual(a.maximumPistonStroke_mm(), b.maximumPistonStroke_mm()) &&
           Zub::approximatelyEqual(a.minimumVolume_ml(), b.minimumVolume_ml()) &&
           Zub::approximatelyEqual(a.maximumVolumeField_ml(), b.maximumVolumeField_ml()) &&
           Zub::approximatelyEqual(a.maximumPressure_bar(), b.maximumPressure_bar());
}

bool operator!=(const CSyringe& a, const CSyringe& b)
{
    return !(a == b);
}

} // namespace Orx
