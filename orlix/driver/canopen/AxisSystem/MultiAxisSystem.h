// A named group of axes that are configured as devices of their own: one
// device and one axis system, found by the motion C API by its name. Axes 0
// and 1 carry X and Y of its XY moves; its homing runs the axes level by
// level, highest homing priority first, on a 200 ms state timer. The axes
// may be any axes (CiA 402 drives, simulated axes); the system does not own
// them, and they must be configured before it.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/IAxisSystem.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Orx {

class CMultiAxisSystemPrivate;

class ORLIX_CANOPEN_EXPORT CMultiAxisSystem : public IDeviceInterface, public IAxisSystem
{
public:
    // The states of the homing sequence.
    enum eState
    {
        STATE_IDLE = 0,
        STATE_HOMING_PRIORITY_LEVEL = 1,
        STATE_WAITING_AXES_HOMNIG_ATTAINED = 2,
    };

    explicit CMultiAxisSystem(const std::string& name);
    ~CMultiAxisSystem() override;

    // --- device ------------------------------------------------------------
    // The lock, error texts and object dictionary are those of axis 0; before
    // configuration they fail with CDeviceAccessException 517.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // "AxisList" with one child per axis, its "<xmlattr>.Device" naming an
    // axis already registered. Sets mm and mm/s on every axis.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    // The last emergency code of axis 0's CANopen node, or the first non-zero
    // error of the axes when axis 0 is no CANopen driver. No lock.
    uint32_t readLastDevErr() override;
    std::string getDevErrMsg(uint32_t error) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;

    // --- axis system -------------------------------------------------------
    int axisNumber() const override;
    IAxisInterface* axisAt(int index) const override;
    // Stops every axis and starts the homing sequence, whose first step
    // comes one timer interval later; a running sequence starts over.
    void findHome() override;
    bool isHomingAttained() const override;
    // Ends a homing sequence (not attained) and stops every axis.
    void stopMovement() override;
    // Axis 0 to x and axis 1 to y at factor f (0 < f <= 1.001) of their own
    // maximum velocities, capped there. A bad factor or a non-finite target
    // throws CDeviceAccessException 22 before anything moves.
    void moveToPositionXY(const CPoint& position, double velocityFactor) override;
    CPoint actualPositionXY() override;

    // The state of the homing sequence.
    eState state() const;

private:
    std::unique_ptr<CMultiAxisSystemPrivate> d;
};

} // namespace Orx
