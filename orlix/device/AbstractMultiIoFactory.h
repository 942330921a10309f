// Base of the multi-I/O device factories: a simulated multi-I/O entry becomes
// the device registered as "Orx::CSimIoDevice".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractMultiIoFactory : public CDeviceFactory
{
public:
    CAbstractMultiIoFactory();
    CAbstractMultiIoFactory(const CAbstractMultiIoFactory& other);
    CAbstractMultiIoFactory& operator=(const CAbstractMultiIoFactory& other);
    ~CAbstractMultiIoFactory() override;

protected:
    // "Orx::CSimIoDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
