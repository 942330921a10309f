/*
 * Keeps the radius, height and volume of a cylinder in step, each stored as a value with its unit.
 * Lengths enter and leave in mm, while the private calculations go through litres. A dimension
 * setter ends in calculateVolume; a volume setter stores the volume first, because updateGeometry
 * reads it back to work out the one dimension that follows.
 */
#include "orlix/common/Cylinder.h"

#include <cmath>

namespace QtOrlix {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr std::int8_t kMilli = -3;
constexpr int kMetre = 1;
constexpr int kLitre = 68;
} // namespace

CCylinder::CCylinder()
    : m_radius(0.0, kMilli, kMetre, 1), m_height(0.0, kMilli, kMetre, 1),
      m_volume(0.0, kMilli, kLitre, 1)
{
}

CCylinder::CCylinder(double radius_mm, double height_mm)
    : m_radius(radius_mm, kMilli, kMetre, 1), m_height(height_mm, kMilli, kMetre, 1),
      m_volume(0.0, kMilli, kLitre, 1)
{
    calculateVolume();
}

double CCylinder::radius() const
{
    return m_radius.convertTo(kMilli, kMetre, 1);
}

double CCylinder::height() const
{
    return m_height.convertTo(kMilli, kMetre, 1);
}

void CCylinder::setRadius(double radius_mm)
{
    m_radius.setValueFrom(radius_mm, kMilli, kMetre, 1);
    calculateVolume();
}

void CCylinder::setHeight(double height_mm)
{
    m_height.setValueFrom(height_mm, kMilli, kMetre, 1);
    calculateVolume();
}

double CCylinder::volume_ml() const
{
    return m_volume.convertTo(kMilli, kLitre, 1);
}

double CCylinder::volume(std::int8_t prefix, int numerator) const
{
    return m_volume.convertTo(prefix, numerator, 1);
}

void CCylinder::setVolume(double volume_ml, eGeometryChangeMode mode)
{
    m_volume.setValueFrom(volume_ml, kMilli, kLitre, 1);
    updateGeometry(mode);
}

void CCylinder::setVolume(double volume, std::int8_t prefix, int numerator,
                          eGeometryChangeMode mode)
{
    m_volume.setValueFrom(volume, prefix, numerator, 1);
    updateGeometry(mode);
}

void CCylinder::calculateVolume()
{
    const double r = radius();
    // A litre is 1e6 cubic mm. Radius 10 and height 100 give 100 * 100 * pi / 1e6, about 0.0314
    // litres, which volume_ml returns as about 31.4.
    const double litres = height() * (r * r * kPi) / 1e6;
    m_volume.setValueFrom(litres, 0, kLitre, 1);
}

void CCylinder::calculateHeight()
{
    const double r = radius();
    const double litres = m_volume.convertTo(0, kLitre, 1);
    // Solves the volume formula for the height; the radius is the divisor and must not be zero.
    m_height.setValueFrom(litres * 1e6 / (r * r * kPi), kMilli, kMetre, 1);
}

void CCylinder::calculateRadius()
{
    const double litres = m_volume.convertTo(0, kLitre, 1);
    // Solves the volume formula for the radius: 0.0314 litres at height 100 lead back to about 10
    // mm. The height must not be zero.
    m_radius.setValueFrom(std::sqrt(litres * 1e6 / (height() * kPi)), kMilli, kMetre, 1);
}

void CCylinder::updateGeometry(eGeometryChangeMode mode)
{
    switch (mode) {
    case CHANGE_HEIGHT:
        calculateHeight();
        break;
    case CHANGE_RADIUS:
        calculateRadius();
        break;
    default:
        break;
    }
}

} // namespace QtOrlix
