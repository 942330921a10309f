// A device that combines analog and digital inputs and outputs; each part is
// an I/O interface of its own, named in the name server of its kind.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <string>

namespace Orx {

class IAnalogInInterface;
class IAnalogOutInterface;
class IDigitalInInterface;
class IDigitalOutInterface;

class ORLIX_DEVICE_EXPORT IMultiIoInterface : public IDeviceInterface,
                                              public CNameServerRegistrator<IMultiIoInterface*>
{
public:
    static CNameServer<IMultiIoInterface*> NameServer;

    // A taken name throws CConfigurationException; the device part goes again.
    explicit IMultiIoInterface(const std::string& name);
    ~IMultiIoInterface() override;

    // Parts the device owns; null for a kind the device lacks.
    virtual IAnalogInInterface* AnalogIn() = 0;
    virtual IAnalogOutInterface* AnalogOut() = 0;
    virtual IDigitalInInterface* DigIn() = 0;
    virtual IDigitalOutInterface* DigOut() = 0;
};

} // namespace Orx
