/*
 * Provides the lookup name for simulated digital outputs; if nothing is registered under it,
 * creating such an entry throws instead of falling back to real hardware.
 */
#include "orlix/device/AbstractDigitalOutFactory.h"

namespace Orx {

CAbstractDigitalOutFactory::CAbstractDigitalOutFactory() = default;
CAbstractDigitalOutFactory::CAbstractDigitalOutFactory(const CAbstractDigitalOutFactory& other) = default;
CAbstractDigitalOutFactory& CAbstractDigitalOutFactory::operator=(const CAbstractDigitalOutFactory& other) = default;
CAbstractDigitalOutFactory::~CAbstractDigitalOutFactory() = default;

const char* CAbstractDigitalOutFactory::simulatedTypeName() const
{
    return "Orx::CSimDigitalOutDevice";
}

} // namespace Orx
