// Base of the analog-input device factories: a simulated analog-input entry becomes
// the device registered as "Orx::CSimAnalogInDevice".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractAnalogInFactory : public CDeviceFactory
{
public:
    CAbstractAnalogInFactory();
    CAbstractAnalogInFactory(const CAbstractAnalogInFactory& other);
    CAbstractAnalogInFactory& operator=(const CAbstractAnalogInFactory& other);
    ~CAbstractAnalogInFactory() override;

protected:
    // "Orx::CSimAnalogInDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
