/*
 * Names the type that replaces a peristaltic pump marked "Simulated"; unlike the axis or
 * controller substitutes, its name has no "Sim" in it, so it is easily mistaken for real hardware.
 */
#include "orlix/device/AbstractPeristalticPumpFactory.h"

namespace Orx {

CAbstractPeristalticPumpFactory::CAbstractPeristalticPumpFactory() = default;
CAbstractPeristalticPumpFactory::CAbstractPeristalticPumpFactory(const CAbstractPeristalticPumpFactory& other) = default;
CAbstractPeristalticPumpFactory& CAbstractPeristalticPumpFactory::operator=(const CAbstractPeristalticPumpFactory& other) = default;
CAbstractPeristalticPumpFactory::~CAbstractPeristalticPumpFactory() = default;

const char* CAbstractPeristalticPumpFactory::simulatedTypeName() const
{
    return "Orx::CPeristalticPump";
}

} // namespace Orx
