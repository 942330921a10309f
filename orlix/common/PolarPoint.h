// A point in the plane in polar coordinates (azimuth in radians, radius), as
// the rotary axis systems use it. A negative radius marks an invalid point.
#pragma once

#include "orlix/common/Point.h"
#include "orlix/common/orlix_common_export.h"

#include <iosfwd>

namespace Orx {

class ORLIX_COMMON_EXPORT CPolarPoint
{
public:
    CPolarPoint() = default;
    CPolarPoint(double azimuth, double radius) : m_azimuth(azimuth), m_radius(radius) {}
    explicit CPolarPoint(const CPoint& point);

    double azimuth() const { return m_azimuth; }
    double radius() const { return m_radius; }
    void setAzimuth(double azimuth) { m_azimuth = azimuth; }
    void setRadius(double radius) { m_radius = radius; }
    double azimuthDegree() const;

    void setPoint(const CPoint& point);
    // Radius <= 0 gives the origin.
    CPoint toPoint() const;

    bool isNull() const { return m_radius == 0.0; }
    // False for a negative radius and for not-a-number.
    bool isValid() const { return m_radius >= 0.0; }
    static CPolarPoint invalidPoint() { return CPolarPoint(0.0, -1.0); }

    // Radius clamped to >= 0, azimuth brought into [0, 2 pi).
    CPolarPoint normalized() const;

    static double degreeToRadians(double degree);
    static double radiansToDegree(double radians);
    // The angle brought into [0, 360): -30 gives 330, 725 gives 5.
    static double normalizedAngleDegree(double degree);

    // Exact comparison of both coordinates.
    bool operator==(const CPolarPoint& other) const
    {
        return m_radius == other.m_radius && m_azimuth == other.m_azimuth;
    }
    bool operator!=(const CPolarPoint& other) const { return !(*this == other); }

private:
    double m_azimuth = 0.0;
    double m_radius = 0.0;
};

// Writes "(r: 2, a: 1.5708 rad = 90°)" in the stream's current number format.
ORLIX_COMMON_EXPORT std::ostream& operator<<(std::ostream& out, const CPolarPoint& point);

} // namespace Orx
