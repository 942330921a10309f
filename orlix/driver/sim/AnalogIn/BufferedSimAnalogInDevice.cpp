#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDevice.h"

namespace Orx {

CBufferedSimAnalogInDevice::CBufferedSimAnalogInDevice(const std::string& name)
    : CSimDeviceInterface(name), CBufferedSimAnalogIn(name, this)
{
}

CBufferedSimAnalogInDevice::~CBufferedSimAnalogInDevice()
{
    // The worker locks this device: it ends while the device is whole.
    stopDataAquisition();
}

void CBufferedSimAnalogInDevice::connectToDevice()
{
    startDataAquisition();
}

void CBufferedSimAnalogInDevice::disconnectFromDevice()
{
    stopDataAquisition();
}

} // namespace Orx
