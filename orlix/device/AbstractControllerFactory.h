// Base of the controller device factories: a simulated controller entry becomes
// the device registered as "Orx::CSimControllerDevice".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractControllerFactory : public CDeviceFactory
{
public:
    CAbstractControllerFactory();
    CAbstractControllerFactory(const CAbstractControllerFactory& other);
    CAbstractControllerFactory& operator=(const CAbstractControllerFactory& other);
    ~CAbstractControllerFactory() override;

protected:
    // "Orx::CSimControllerDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
