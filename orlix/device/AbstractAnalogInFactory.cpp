/*
 * Names the registered type that CDeviceFactory builds in place of an analog input marked
 * "Simulated"; other entries take the inherited creation path.
 */
#include "orlix/device/AbstractAnalogInFactory.h"

namespace Orx {

CAbstractAnalogInFactory::CAbstractAnalogInFactory() = default;
CAbstractAnalogInFactory::CAbstractAnalogInFactory(const CAbstractAnalogInFactory& other) = default;
CAbstractAnalogInFactory& CAbstractAnalogInFactory::operator=(const CAbstractAnalogInFactory& other) = default;
CAbstractAnalogInFactory::~CAbstractAnalogInFactory() = default;

const char* CAbstractAnalogInFactory::simulatedTypeName() const
{
    return "Orx::CSimAnalogInDevice";
}

} // namespace Orx
