// The simulated multi-I/O device with a buffered analog input. Its I/O
// objects exist when the configuration has an element "AnalogIn",
// "AnalogOut", "DigitalOut" or "DigitalIn", named after the device
// (device name + "_AnalogIn", ...). The buffered input samples from
// connectToDevice to disconnectFromDevice.
#pragma once

#include "orlix/driver/sim/IO/SimIoDevice.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class CBufferedSimAnalogIn;

class ORLIX_SIM_EXPORT CBufferedSimIoDevice : public CSimIoDevice
{
public:
    explicit CBufferedSimIoDevice(const std::string& name);
    // Stops the acquisition before anything it uses goes.
    ~CBufferedSimIoDevice() override;

    void connectToDevice() override;
    void disconnectFromDevice() override;

protected:
    void createIoInterfaces() override;
    // The analog input as the buffered input it is, or null.
    CBufferedSimAnalogIn* bufferedSimAnalogIn();
};

} // namespace Orx
