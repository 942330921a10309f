// The device side of analog outputs. A device without on/off control reports
// every channel as on and ignores switching. Named devices are found in
// NameServer.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <string>

namespace Orx {

class ORLIX_DEVICE_EXPORT IAnalogOutInterface : public CNameServerRegistrator<IAnalogOutInterface*>,
                                                public IIoDeviceInterface
{
public:
    static CNameServer<IAnalogOutInterface*> NameServer;

    IAnalogOutInterface();
    explicit IAnalogOutInterface(const std::string& name);
    IAnalogOutInterface(const IAnalogOutInterface& other);
    IAnalogOutInterface& operator=(const IAnalogOutInterface& other);
    ~IAnalogOutInterface() override;

    virtual void writeOutput(unsigned int channel, double raw) = 0;
    virtual void writeOn(unsigned int channel, bool on);
    virtual bool isOn(unsigned int channel);
    virtual double readOutput(unsigned int channel) = 0;
};

} // namespace Orx
