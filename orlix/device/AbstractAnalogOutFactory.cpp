/*
 * Supplies the type name under which CDeviceFactory looks up the substitute factory when an analog
 * output is marked "Simulated"; it creates no device itself.
 */
#include "orlix/device/AbstractAnalogOutFactory.h"

namespace Orx {

CAbstractAnalogOutFactory::CAbstractAnalogOutFactory() = default;
CAbstractAnalogOutFactory::CAbstractAnalogOutFactory(const CAbstractAnalogOutFactory& other) = default;
CAbstractAnalogOutFactory& CAbstractAnalogOutFactory::operator=(const CAbstractAnalogOutFactory& other) = default;
CAbstractAnalogOutFactory::~CAbstractAnalogOutFactory() = default;

const char* CAbstractAnalogOutFactory::simulatedTypeName() const
{
    return "Orx::CSimAnalogOutDevice";
}

} // namespace Orx
