/*
 * Converts between Cartesian and polar points and brings angles into one turn. Conversions of
 * coordinates rely on CPoint, those of units on the shared angle functions.
 */
#include "orlix/common/PolarPoint.h"

#include "orlix/common/AngleConversion.h"

#include <cmath>
#include <ostream>

namespace Orx {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

CPolarPoint::CPolarPoint(const CPoint& point)
{
    setPoint(point);
}

double CPolarPoint::azimuthDegree() const
{
    return Orx::radiansToDegree(m_azimuth);
}

void CPolarPoint::setPoint(const CPoint& point)
{
    m_radius = point.radius();
    m_azimuth = point.azimuth();
}

CPoint CPolarPoint::toPoint() const
{
    return CPoint::fromPolar(m_radius, m_azimuth);
}

CPolarPoint CPolarPoint::normalized() const
{
    double a = m_azimuth;
    // Angles within one turn of zero skip fmod: -0.5 only gains 2 pi below and becomes about
    // 5.783.
    if (a < -kTwoPi || a >= kTwoPi)
        a = std::fmod(a, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    // A tiny negative remainder plus 2 pi rounds up to 2 pi itself.
    if (a >= kTwoPi)
        a = 0.0;
    // The azimuth comes first in this constructor. An invalid point with radius -1 leaves here as
    // a valid one with radius 0.
    return CPolarPoint(a, m_radius < 0.0 ? 0.0 : m_radius);
}

double CPolarPoint::degreeToRadians(double degree)
{
    return Orx::degreeToRadians(degree);
}

double CPolarPoint::radiansToDegree(double radians)
{
    return Orx::radiansToDegree(radians);
}

double CPolarPoint::normalizedAngleDegree(double degree)
{
    // fmod keeps the sign of its first argument: -750 leaves -30, which the next step lifts to
    // 330.
    double d = std::fmod(degree, 360.0);
    if (d < 0.0)
        d += 360.0;
    // As in normalized(): keep a tiny negative angle from rounding up to 360.
    if (d >= 360.0)
        d = 0.0;
    return d;
}

std::ostream& operator<<(std::ostream& out, const CPolarPoint& point)
{
    out << "(r: " << point.radius() << ", a: " << point.azimuth()
        << " rad = " << point.azimuthDegree() << "\xC2\xB0)";
    return out;
}

} // namespace Orx
