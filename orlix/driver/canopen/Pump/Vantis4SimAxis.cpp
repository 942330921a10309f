/*
 * Lets the pump axis run without a drive by putting the force monitoring over a simulated axis.
 * Connecting brings up the simulated axis, then the force channels, then monitoring; each move is
 * checked under the device lock before the simulation gets it.
 */
#include "orlix/driver/canopen/Pump/Vantis4SimAxis.h"

#include "orlix/device/DeviceAcessGuard.h"

namespace Orx {

CVantis4SimAxis::CVantis4SimAxis(const std::string& name) : IVantis4AxisInterface(), CSimAxis(name) {}

CVantis4SimAxis::~CVantis4SimAxis()
{
    // Done while the object is still whole, before the base destructors run, so that a timer
    // cannot call into a partly destroyed axis.
    stopTimers();
}

IDeviceInterface* CVantis4SimAxis::device()
{
    return CSimAxis::device();
}

void CVantis4SimAxis::setProperties(const boost::property_tree::ptree& properties)
{
    CSimAxis::setProperties(properties);
    _setProperties(properties);
}

void CVantis4SimAxis::connectToDevice()
{
    CSimAxis::connectToDevice();
    _connectToDevice();
    enableForceMonitoring(true);
}

void CVantis4SimAxis::moveToPos(double position, double velocity)
{
    CDeviceAcessGuard guard(static_cast<IDeviceInterface*>(this));
    // The result is not used, so only an exception can keep the move from the simulation.
    checkMoveToPos(position, velocity);
    CSimAxis::moveToPos(position, velocity);
}

void CVantis4SimAxis::moveDistance(double distance, double velocity)
{
    CDeviceAcessGuard guard(static_cast<IDeviceInterface*>(this));
    checkMoveDistance(distance, velocity);
    CSimAxis::moveDistance(distance, velocity);
}

void CVantis4SimAxis::moveWithVelocity(double velocity)
{
    CDeviceAcessGuard guard(static_cast<IDeviceInterface*>(this));
    checkMoveWithVelocity(velocity);
    CSimAxis::moveWithVelocity(velocity);
}

void CVantis4SimAxis::setDeviceProperty(int id, double value)
{
    if (id == 0)
    {
        // Not-a-number compares unequal to 0 and so switches monitoring on.
        enableForceMonitoring(value != 0.0);
        return;
    }
    CSimAxis::setDeviceProperty(id, value);
}

double CVantis4SimAxis::deviceProperty(int id) const
{
    return CSimAxis::deviceProperty(id);
}

} // namespace Orx
