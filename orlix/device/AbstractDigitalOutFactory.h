// Base of the digital-output device factories: a simulated digital-output entry becomes
// the device registered as "Orx::CSimDigitalOutDevice".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractDigitalOutFactory : public CDeviceFactory
{
public:
    CAbstractDigitalOutFactory();
    CAbstractDigitalOutFactory(const CAbstractDigitalOutFactory& other);
    CAbstractDigitalOutFactory& operator=(const CAbstractDigitalOutFactory& other);
    ~CAbstractDigitalOutFactory() override;

protected:
    // "Orx::CSimDigitalOutDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
