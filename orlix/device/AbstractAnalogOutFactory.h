// Base of the analog-output device factories: a simulated analog-output entry becomes
// the device registered as "Orx::CSimAnalogOutDevice".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractAnalogOutFactory : public CDeviceFactory
{
public:
    CAbstractAnalogOutFactory();
    CAbstractAnalogOutFactory(const CAbstractAnalogOutFactory& other);
    CAbstractAnalogOutFactory& operator=(const CAbstractAnalogOutFactory& other);
    ~CAbstractAnalogOutFactory() override;

protected:
    // "Orx::CSimAnalogOutDevice".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
