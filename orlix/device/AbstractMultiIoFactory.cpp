/*
 * Maps simulated multi-I/O entries to their substitute type, whose registered name says just "Io"
 * and not "MultiIo"; entries not marked "Simulated" are unaffected.
 */
#include "orlix/device/AbstractMultiIoFactory.h"

namespace Orx {

CAbstractMultiIoFactory::CAbstractMultiIoFactory() = default;
CAbstractMultiIoFactory::CAbstractMultiIoFactory(const CAbstractMultiIoFactory& other) = default;
CAbstractMultiIoFactory& CAbstractMultiIoFactory::operator=(const CAbstractMultiIoFactory& other) = default;
CAbstractMultiIoFactory::~CAbstractMultiIoFactory() = default;

const char* CAbstractMultiIoFactory::simulatedTypeName() const
{
    return "Orx::CSimIoDevice";
}

} // namespace Orx
