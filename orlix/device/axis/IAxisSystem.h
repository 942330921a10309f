// A named group of axes that moves as one positioning system. A concrete
// system is also a device; its access lock serialises every multi-axis
// operation. The order of the virtual operations is shared with the
// drivers; do not reorder.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/common/Point.h"
#include "orlix/device/orlix_device_export.h"

#include <string>

namespace Orx {

class IAxisInterface;
class IDeviceInterface;

class ORLIX_DEVICE_EXPORT IAxisSystem
    : public CNameServerRegistrator<IAxisSystem*, CNameServer<IAxisSystem*>>
{
public:
    static CNameServer<IAxisSystem*> NameServer;

    // A taken name throws CConfigurationException; the system is not built.
    explicit IAxisSystem(const std::string& name);
    IAxisSystem(const IAxisSystem&) = delete;
    IAxisSystem& operator=(const IAxisSystem&) = delete;
    ~IAxisSystem() override;

    virtual int axisNumber() const = 0;
    // Axis 0 is x, axis 1 is y.
    virtual IAxisInterface* axisAt(int index) const = 0;
    virtual void findHome() = 0;
    virtual bool isHomingAttained() const = 0;
    // True when every axis reached its target (and for no axes at all).
    virtual bool isTargetReached() const;
    virtual void stopMovement() = 0;
    // Moves axis 0 to x and axis 1 to y, each at velocityFactor (0 < f <=
    // 1.001, capped at 1) times its own maximum velocity. Fewer than two
    // axes: CDeviceAccessException 95; a bad factor: 22; both before any move.
    virtual void moveToPositionXY(const CPoint& position, double velocityFactor);
    // The base has no x/y coordinates: CDeviceAccessException 95.
    virtual CPoint actualPositionXY();
    // Clears the faults, then enables every axis in index order.
    virtual void enableDrives();
    // The system as a device; std::runtime_error when it is none.
    virtual IDeviceInterface* device() const;

    void clearFault();
    void disableDrives();
};

} // namespace Orx
