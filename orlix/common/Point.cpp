/*
 * Does the arithmetic of plane vectors. The compound operators change both coordinates in place,
 * and the polar setters rebuild the point through fromPolar from the polar value they keep and the
 * new one.
 */
#include "orlix/common/Point.h"

#include <cmath>

namespace Orx {

namespace {
constexpr double kEqualityTolerance = 1e-12;
}

CPoint& CPoint::operator+=(const CPoint& other)
{
    m_x += other.m_x;
    m_y += other.m_y;
    return *this;
}

CPoint& CPoint::operator-=(const CPoint& other)
{
    m_x -= other.m_x;
    m_y -= other.m_y;
    return *this;
}

CPoint& CPoint::operator*=(double factor)
{
    m_x *= factor;
    m_y *= factor;
    return *this;
}

CPoint& CPoint::operator/=(double divisor)
{
    m_x /= divisor;
    m_y /= divisor;
    return *this;
}

double CPoint::radius() const
{
    return std::sqrt(m_x * m_x + m_y * m_y);
}

double CPoint::azimuth() const
{
    // The range is -pi to pi. A default point gives 0, so setRadius(2) on it yields (2, 0).
    return std::atan2(m_y, m_x);
}

double CPoint::manhattanLength() const
{
    return std::fabs(m_x) + std::fabs(m_y);
}

bool CPoint::isNull() const
{
    return m_x == 0.0 && !std::signbit(m_x) && m_y == 0.0 && !std::signbit(m_y);
}

void CPoint::setRadius(double r)
{
    *this = fromPolar(r, azimuth());
}

void CPoint::setAzimuth(double a)
{
    *this = fromPolar(radius(), a);
}

CPoint CPoint::fromPolar(double radius, double azimuth)
{
    if (radius <= 0.0)
        return CPoint();
    return CPoint(radius * std::cos(azimuth), radius * std::sin(azimuth));
}

bool CPoint::operator==(const CPoint& other) const
{
    // The tolerance is absolute: from about 8192 upwards neighbouring doubles lie further apart
    // than 1e-12, so only identical coordinates match there.
    return std::fabs(m_x - other.m_x) <= kEqualityTolerance &&
           std::fabs(m_y - other.m_y) <= kEqualityTolerance;
}

} // namespace Orx
