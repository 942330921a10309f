/*
 * Gives CDeviceFactory the registry key of the simulated axis; note that this key has no "Device"
 * suffix, unlike the controller's.
 */
#include "orlix/device/AbstractAxisFactory.h"

namespace Orx {

CAbstractAxisFactory::CAbstractAxisFactory() = default;
CAbstractAxisFactory::CAbstractAxisFactory(const CAbstractAxisFactory& other) = default;
CAbstractAxisFactory& CAbstractAxisFactory::operator=(const CAbstractAxisFactory& other) = default;
CAbstractAxisFactory::~CAbstractAxisFactory() = default;

const char* CAbstractAxisFactory::simulatedTypeName() const
{
    return "Orx::CSimAxis";
}

} // namespace Orx
