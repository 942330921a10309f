/*
 * Selects the substitute for simulated digital inputs by name only, so a factory must be
 * registered under that name before such an entry is created.
 */
#include "orlix/device/AbstractDigitalInFactory.h"

namespace Orx {

CAbstractDigitalInFactory::CAbstractDigitalInFactory() = default;
CAbstractDigitalInFactory::CAbstractDigitalInFactory(const CAbstractDigitalInFactory& other) = default;
CAbstractDigitalInFactory& CAbstractDigitalInFactory::operator=(const CAbstractDigitalInFactory& other) = default;
CAbstractDigitalInFactory::~CAbstractDigitalInFactory() = default;

const char* CAbstractDigitalInFactory::simulatedTypeName() const
{
    return "Orx::CSimDigitalInDevice";
}

} // namespace Orx
