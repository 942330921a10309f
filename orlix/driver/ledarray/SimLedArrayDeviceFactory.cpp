/*
 * Pairs the type name "Orx::CSimLedArrayDevice" with the creation of a heap-allocated device of
 * that class, returned to the caller as a raw pointer.
 */
#include "orlix/driver/ledarray/SimLedArrayDeviceFactory.h"

#include "orlix/driver/ledarray/SimLedArrayDevice.h"

namespace Orx {

CSimLedArrayDeviceFactory::~CSimLedArrayDeviceFactory() = default;

std::string CSimLedArrayDeviceFactory::getTypeName() const
{
    return "Orx::CSimLedArrayDevice";
}

IDeviceInterface* CSimLedArrayDeviceFactory::createSimDevice(const std::string& name) const
{
    return new CSimLedArrayDevice(name);
}

} // namespace Orx
