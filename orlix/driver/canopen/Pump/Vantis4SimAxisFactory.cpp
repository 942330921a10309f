/*
 * Creates the simulated pump axis under the type name that the real axis's factory gives as its
 * simulated type.
 */
#include "orlix/driver/canopen/Pump/Vantis4SimAxisFactory.h"

#include "orlix/driver/canopen/Pump/Vantis4SimAxis.h"

namespace Orx {

std::string CVantis4SimAxisFactory::getTypeName() const
{
    return "Orx::CVantis4SimAxis";
}

IDeviceInterface* CVantis4SimAxisFactory::createSimDevice(const std::string& name) const
{
    return static_cast<IDeviceInterface*>(new CVantis4SimAxis(name));
}

} // namespace Orx
