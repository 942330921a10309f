// Base of the peristaltic-pump device factories: a simulated peristaltic-pump entry becomes
// the device registered as "Orx::CPeristalticPump".
#pragma once

#include "orlix/device/DeviceFactory.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CAbstractPeristalticPumpFactory : public CDeviceFactory
{
public:
    CAbstractPeristalticPumpFactory();
    CAbstractPeristalticPumpFactory(const CAbstractPeristalticPumpFactory& other);
    CAbstractPeristalticPumpFactory& operator=(const CAbstractPeristalticPumpFactory& other);
    ~CAbstractPeristalticPumpFactory() override;

protected:
    // "Orx::CPeristalticPump".
    const char* simulatedTypeName() const override;
};

} // namespace Orx
