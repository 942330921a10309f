// A cylinder whose radius, height and volume stay consistent: setting one
// dimension recomputes the volume, setting the volume recomputes the
// dimension the caller names.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/common/orlix_common_export.h"

#include <cstdint>

namespace QtOrlix {

class ORLIX_COMMON_EXPORT CCylinder
{
public:
    // The dimension that follows a new volume. Any other value keeps both
    // (the fixed type makes such values well-defined).
    enum eGeometryChangeMode : int {
        CHANGE_HEIGHT = 0,
        CHANGE_RADIUS = 1,
    };

    // All zero; the volume is not computed.
    CCylinder();
    CCylinder(double radius_mm, double height_mm);

    double radius() const;  // mm
    double height() const;  // mm
    void setRadius(double radius_mm);
    void setHeight(double height_mm);

    double volume_ml() const;
    // The volume in unit (prefix, numerator code) per 1, e.g. (0, 68) for litres.
    double volume(std::int8_t prefix, int numerator) const;
    void setVolume(double volume_ml, eGeometryChangeMode mode);
    void setVolume(double volume, std::int8_t prefix, int numerator, eGeometryChangeMode mode);

private:
    void calculateVolume();
    void calculateHeight();
    void calculateRadius();
    void updateGeometry(eGeometryChangeMode mode);

    Orx::SiUnits::CValueWithUnit m_radius;  // mm
    Orx::SiUnits::CValueWithUnit m_height;  // mm
    Orx::SiUnits::CValueWithUnit m_volume;  // ml
};

} // namespace QtOrlix
