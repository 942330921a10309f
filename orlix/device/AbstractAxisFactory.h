// Base of the axis factories: a simulated axis entry becomes the simulation's
// axis type.
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractAxisFactory : public CDeviceFactory
{
public:
    CAbstractAxisFactory();
    CAbstractAxisFactory(const CAbstractAxisFactory& other);
    CAbstractAxisFactory& operator=(const CAbstractAxisFactory& other);
    ~CAbstractAxisFactory() override;

protected:
    // "Orx::CSimAxis".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
