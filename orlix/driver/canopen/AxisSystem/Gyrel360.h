// The rotary/lift axis system whose rotation may turn without end. Its
// rotation control keeps the angle within one turn, compensates the radius
// for the rotation's drag on the radius drive, delays a radius move that
// would leave the radius range during the rotation, and re-bases the
// counters when the rotation counter grows large. Homing ends with the lift
// at its top, the rotation homed and the radius at "HomePosition" (from the
// radius axis's own configuration, device units); that position is the
// reference of the radius compensation.
//
// Device properties: 0 is not supported (code 95), 1 as CGyrel (never
// connected: always refused), 2 the rotation reversal angle in degrees.
#pragma once

#include "orlix/driver/canopen/AxisSystem/Gyrel.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

class CGyrel360Control;
class CGyrel360Private;

class ORLIX_CANOPEN_EXPORT CGyrel360 : public CGyrel
{
public:
    explicit CGyrel360(const std::string& name);
    ~CGyrel360() override;

    // CGyrel's keys, "HomePosition" of the radius axis and the optional
    // "RotationReversalAngleDegree".
    void setProperties(const boost::property_tree::ptree& properties) override;
    // The upper-limit input is not used.
    void connectToDevice() override;
    void setDeviceProperty(int id, double value) override;
    double deviceProperty(int id) const override;

    // Drops a deferred radius move, then stops as CGyrel does.
    void stopMovement() override;
    // Rotation to the wrapped target angle; radius to the compensated radius,
    // at once or after the delay that keeps it in range. A deferred radius
    // move of an earlier call is dropped first.
    void moveToPositionXY(const CPoint& position, double velocityFactor) override;
    CPoint actualPositionXY() override;

    // The rotation control (wrap-around mode, reference, angles).
    CGyrel360Control& control();

protected:
    void onHomingAttained() override;
    void onAxisHomingAttained(eAxisId axis) override;
    void startRadiusHoming() override;

private:
    CGyrel360Private* d_func() const;
};

} // namespace Orx
