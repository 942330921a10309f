// The rotation control of the 360-degree rotary axis system: it keeps the
// rotation angle within one turn (a fixed range below a reversal angle, or
// the shorter way), compensates the radius for a rotation that drags the
// radius drive along, delays a radius move that would otherwise leave the
// radius range while the rotation turns, and re-bases both position counters
// when the rotation counter grows large. The rotation axis position is in
// radians; the control computes in degrees.
#pragma once

#include "orlix/common/PolarPoint.h"
#include "orlix/common/SiUnits.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <log4cplus/logger.h>

namespace Orx {

class IAxisInterface;

class ORLIX_CANOPEN_EXPORT CGyrel360Control
{
public:
    enum eWrapAroundMode
    {
        // Every target lies in (reversal - 360, reversal] degrees.
        FIXED_RANGE = 1,
        // The target is reached by the shorter way from the current angle.
        SHORTER_WAY = 2,
    };

    CGyrel360Control();

    void assignAxes(IAxisInterface* rotationAxis, IAxisInterface* radiusAxis);
    void setLogger(const log4cplus::Logger& logger);
    // FIXED_RANGE, or any other value for the shorter way.
    void setWrapAroundMode(int mode);
    // Degrees, stored folded into [0, 360).
    void setRotationReversalAngle(double degrees);
    double rotationReversalAngle() const;
    const CPolarPoint& referencePosition() const;
    // An invalid point (radius < 0) takes the axes' current positions.
    void resetReferencePosition(const CPolarPoint& point);
    double maximumRadius() const;
    double minimumRadius() const;

    // The rotation angle in radians (16) or degrees (65); another unit
    // throws std::invalid_argument "Invalid angle SI unit given <n>".
    double currentAngle(SiUnits::ePositionUnitId unit) const;
    double currentAngleNormalized(SiUnits::ePositionUnitId unit) const;
    // The angle folded into [0, 360) degrees or [0, 2 pi) radians.
    static double normalizedAngle(double angle, SiUnits::ePositionUnitId unit);
    // The rotation target to send for a target angle, both in the rotation
    // axis's position unit.
    double fixupTargetAngleValue(double target) const;
    // The radius start delay in ms for a move to polar (from toPolarPoint);
    // rewrites polar into the rotation target and the radius-axis target
    // that yields the wanted radius once the rotation stands.
    int calculateMotionParameters(CPolarPoint& polar, double rotationVelocity, double radiusVelocity) const;
    // Azimuth of the rotation axis and the physical radius.
    CPolarPoint actualPositionPolar() const;
    // While both axes stand and the rotation counter exceeds 2^30 - 1,
    // restores both counters to the current angle within one turn and the
    // physical radius, and takes that as the new reference.
    void checkAndResetPositionCounters();

private:
    // The radius shift of a rotation by degrees, in the radius axis's unit.
    double radiusCoupling(double degrees) const;
    void requireAxes() const;

    CPolarPoint m_referencePosition;
    IAxisInterface* m_rotationAxis = nullptr;
    IAxisInterface* m_radiusAxis = nullptr;
    log4cplus::Logger m_logger;
    int m_wrapAroundMode = FIXED_RANGE;
    double m_rotationReversalAngle = 0.0;
};

} // namespace Orx
