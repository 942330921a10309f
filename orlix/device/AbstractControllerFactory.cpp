/*
 * Answers the one question CDeviceFactory leaves open for controllers: which registered type to
 * build when the entry has "Simulated" set to true.
 */
#include "orlix/device/AbstractControllerFactory.h"

namespace Orx {

CAbstractControllerFactory::CAbstractControllerFactory() = default;
CAbstractControllerFactory::CAbstractControllerFactory(const CAbstractControllerFactory& other) = default;
CAbstractControllerFactory& CAbstractControllerFactory::operator=(const CAbstractControllerFactory& other) = default;
CAbstractControllerFactory::~CAbstractControllerFactory() = default;

const char* CAbstractControllerFactory::simulatedTypeName() const
{
    return "Orx::CSimControllerDevice";
}

} // namespace Orx
