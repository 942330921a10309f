// Base of the digital-input device factories: a simulated digital-input entry becomes
// the device registered as "Orx::CSimDigitalInDevice".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractDigitalInFactory : public CDeviceFactory
{
public:
    CAbstractDigitalInFactory();
    CAbstractDigitalInFactory(const CAbstractDigitalInFactory& other);
    CAbstractDigitalInFactory& operator=(const CAbstractDigitalInFactory& other);
    ~CAbstractDigitalInFactory() override;

protected:
    // "Orx::CSimDigitalInDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
