// A point or vector in the plane in Cartesian coordinates: XY positions of
// multi-axis systems and the (raw, scaled) pairs of two-point scalings.
#pragma once

#include "orlix/common/orlix_common_export.h"

namespace Orx {

class ORLIX_COMMON_EXPORT CPoint
{
public:
    CPoint() = default;
    CPoint(double x, double y) : m_x(x), m_y(y) {}

    double x() const { return m_x; }
    double y() const { return m_y; }
    double& rx() { return m_x; }
    double& ry() { return m_y; }
    void setX(double x) { m_x = x; }
    void setY(double y) { m_y = y; }

    CPoint& operator+=(const CPoint& other);
    CPoint& operator-=(const CPoint& other);
    CPoint& operator*=(double factor);
    CPoint& operator/=(double divisor);

    // Length of the vector from the origin.
    double radius() const;
    // Angle from the positive x axis towards the positive y axis, radians.
    double azimuth() const;
    double manhattanLength() const;
    // Both coordinates exactly +0.0 (-0.0 does not count).
    bool isNull() const;

    // Keeps the azimuth and scales to length r; r <= 0 gives the origin.
    void setRadius(double r);
    // Keeps the length and turns to azimuth a; a point at the origin stays there.
    void setAzimuth(double a);

    static CPoint fromPolar(double radius, double azimuth);

    // Coordinates within 1e-12 of each other.
    bool operator==(const CPoint& other) const;
    bool operator!=(const CPoint& other) const { return !(*this == other); }

private:
    double m_x = 0.0;
    double m_y = 0.0;
};

} // namespace Orx
