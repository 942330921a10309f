/*
 * Creates a CSimAxis without passing a private part, so the axis makes and owns its own.
 */
#include "orlix/driver/sim/Axis/SimAxisFactory.h"

#include "orlix/driver/sim/Axis/SimAxis.h"

namespace Orx {

std::string CSimAxisFactory::getTypeName() const
{
    return "Orx::CSimAxis";
}

IDeviceInterface* CSimAxisFactory::createSimDevice(const std::string& name) const
{
    return static_cast<IDeviceInterface*>(new CSimAxis(name));
}

} // namespace Orx
