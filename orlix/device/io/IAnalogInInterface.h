// The device side of analog inputs: what a driver of an analog input module
// implements, addressing its inputs by an 8-bit channel number. Named devices
// are found in NameServer.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <string>

namespace Orx {

class ORLIX_DEVICE_EXPORT IAnalogInInterface : public CNameServerRegistrator<IAnalogInInterface*>,
                                               public IIoDeviceInterface
{
public:
    static CNameServer<IAnalogInInterface*> NameServer;

    // In no name server.
    IAnalogInInterface();
    // Enters NameServer; a taken name throws CConfigurationException.
    explicit IAnalogInInterface(const std::string& name);
    // A copy is in no name server and shares the tables' entries.
    IAnalogInInterface(const IAnalogInInterface& other);
    IAnalogInInterface& operator=(const IAnalogInInterface& other);
    ~IAnalogInInterface() override;

    virtual double readInput(unsigned char channel) = 0;
    // 0 unless the driver has a status word.
    virtual unsigned int readStatus(unsigned char channel);
    // Nothing unless the driver can calibrate.
    virtual void startCalibration(unsigned char channel);
};

} // namespace Orx
