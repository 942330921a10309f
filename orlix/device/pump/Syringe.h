// The geometry and volume limits of a syringe: millilitres per millimetre of
// piston stroke, inner diameter, stroke, and optional volume and pressure
// limits. A value type; the drive's position unit is the millimetre.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/IPumpContainerInterface.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CSyringe : public IPumpContainerInterface
{
public:
    // 0.1 ml/mm, 50 mm stroke.
    CSyringe();
    CSyringe(double milliLitersPerMillimeter, double maximumPistonStroke_mm);
    CSyringe(const CSyringe& other) = default;
    CSyringe(CSyringe&& other) = default;
    CSyringe& operator=(const CSyringe& other) = default;
    CSyringe& operator=(CSyringe&& other) = default;
    ~CSyringe() override;

    static CSyringe fromMillilitersPerMillimeter(double milliLitersPerMillimeter,
                                                 double maximumPistonStroke_mm);
    static CSyringe fromInnerDiameter_mm(double innerDiameter_mm, double maximumPistonStroke_mm);
    // The stroke follows from the volume; the maximum-volume field stays unset.
    static CSyringe fromMaximumVolume(double milliLitersPerMillimeter, double volume_ml);
    static CSyringe fromScaleLengthAnVolume(double scaleLength_mm, double scaleVolume_ml,
                                            double maximumPistonStroke_mm);
    // A syringe no pump accepts.
    static CSyringe invalid();

    double milliLitersPerPositionUnit() const override;
    // The maximum volume when set (above 0), else the syringe volume.
    double maximumVolume_ml() const override;

    double milliLitersPerMillimeter() const { return m_milliLitersPerMillimeter; }
    double innerDiameter_mm() const { return m_innerDiameter_mm; }
    double maximumPistonStroke_mm() const { return m_maximumPistonStroke_mm; }
    double maximumPressure_bar() const { return m_maximumPressure_bar; }
    double minimumVolume_ml() const { return m_minimumVolume_ml; }
    // The maximum-volume field as stored, -1.0 when not set.
    double maximumVolumeField_ml() const { return m_maximumVolume_ml; }
    double syringeVolume_ml() const;
    // In unit's prefix and numerator (time base 1).
    double maximumDosableVolume(const SiUnits::CUnit& unit) const;
    double minimumVolume(const SiUnits::CUnit& unit) const;

    // Recomputes the millilitres per millimetre.
    void setInnerDiameter(double innerDiameter_mm);
    void setMaximumPistonStroke(double stroke_mm);
    void setMaximumPressure(double pressure_bar);
    // Within [minimum volume, syringe volume], else COutOfRangeException.
    void setMaximumVolume(double volume_ml);
    // Within [0, syringe volume], else COutOfRangeException.
    void setMinimumVolume(double volume_ml);

    // Millilitres per millimetre, diameter and stroke are finite and positive.
    bool hasValidGeometry() const;
    // COutOfRangeException naming the first bad value; a pump refuses such
    // a syringe, because every conversion would be infinite or not a number.
    void throwIfInvalidGeometry() const;

private:
    void setGeometry(double milliLitersPerMillimeter, double maximumPistonStroke_mm);

    double m_milliLitersPerMillimeter;
    double m_innerDiameter_mm;
    double m_maximumPistonStroke_mm;
    double m_maximumVolume_ml = -1.0;
    double m_minimumVolume_ml = 0.0;
    double m_maximumPressure_bar = 1.0;
};

// Millilitres per millimetre, stroke, minimum volume, maximum-volume field
// and pressure each equal within 1e-5 relative; the diameter is not compared.
ORLIX_DEVICE_EXPORT bool operator==(const CSyringe& a, const CSyringe& b);
ORLIX_DEVICE_EXPORT bool operator!=(const CSyringe& a, const CSyringe& b);

} // namespace Orx
