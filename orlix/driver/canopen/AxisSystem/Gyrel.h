// A rotary/lift axis system: a rotation axis turns a jib, a radius axis moves
// a carriage along it, a lift axis raises and lowers the tool. The jib runs
// at distance J ("JibLength", mm) from the rotation centre, so radius r at
// azimuth az stands at r (cos az, sin az) + J (-sin az, cos az). XY targets
// are turned into azimuth (rad) and radius (mm); homing runs lift, rotation
// and radius in turn on a 200 ms state timer; XY moves can be refused while
// the "<name>_UpperLimit" digital input is off.
//
// Device properties: 0 the upper-limit interlock (read and write), 1 the
// upper-limit input (read only, once connected).
#pragma once

#include "orlix/common/PolarPoint.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Orx {

class CGyrelPrivate;

class ORLIX_CANOPEN_EXPORT CGyrel : public IDeviceInterface, public IAxisSystem
{
public:
    // The axes by their index in the system.
    enum eAxisId
    {
        ROTATION_AXIS = 0,
        RADIUS_AXIS = 1,
        LIFT_AXIS = 2,
    };

    explicit CGyrel(const std::string& name);
    ~CGyrel() override;

    // --- device ------------------------------------------------------------
    // The lock, error texts and object dictionary are those of the rotation
    // axis; before configuration they fail with CDeviceAccessException 517.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // "RotationAxis", "RadiusAxis", "LiftAxis" (registered axes) and
    // "JibLength". Sets rad and rpm on the rotation axis, mm on the others.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Looks up the "<name>_UpperLimit" digital input channel.
    void connectToDevice() override;
    uint32_t readLastDevErr() override;
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    void setDeviceProperty(int id, double value) override;
    double deviceProperty(int id) const override;

    // --- axis system -------------------------------------------------------
    int axisNumber() const override;
    IAxisInterface* axisAt(int index) const override;
    // Stops rotation and radius, homes radius and lift, and starts the
    // sequence: rotation once the lift is homed, then the radius move.
    void findHome() override;
    bool isHomingAttained() const override;
    // Ends a homing sequence and stops rotation and radius; the lift goes on.
    void stopMovement() override;
    // A bad factor, a non-finite target or one nearer to the centre than J:
    // CDeviceAccessException 22; the interlock on and the input off: 1; both
    // before anything moves.
    void moveToPositionXY(const CPoint& position, double velocityFactor) override;
    CPoint actualPositionXY() override;

    // The conversions of the jib geometry; they use only J.
    CPoint toCartesianPoint(const CPolarPoint& point) const;
    CPolarPoint toPolarPoint(const CPoint& point) const;

protected:
    // For a derived system with a larger private part; the system owns it.
    CGyrel(const std::string& name, CGyrelPrivate* d);

    // Hooks of the homing sequence, called on the state timer's thread under
    // the device lock.
    // The whole sequence has ended.
    virtual void onHomingAttained();
    // The lift (2) or the rotation (0) has homed, or the radius (1) reached
    // its homing target.
    virtual void onAxisHomingAttained(eAxisId axis);
    // Sends the radius axis to its homing target: here its maximum position.
    virtual void startRadiusHoming();

    CGyrelPrivate* d_func() const { return d.get(); }

private:
    friend class CGyrelPrivate;
    std::unique_ptr<CGyrelPrivate> d;
};

} // namespace Orx
