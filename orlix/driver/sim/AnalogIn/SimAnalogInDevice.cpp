#include "orlix/driver/sim/AnalogIn/SimAnalogInDevice.h"

namespace Orx {

CSimAnalogInDevice::CSimAnalogInDevice(const std::string& name)
    : CSimDeviceInterface(name), CSimAnalogIn(name, this)
{
}

CSimAnalogInDevice::~CSimAnalogInDevice()
{
    // The alarm asks the device for its bus: no alarm past this point.
    stopNoiseSimulation();
}

void CSimAnalogInDevice::connectToDevice()
{
    startNoiseSimulation();
    CSimDeviceInterface::connectToDevice();
}

} // namespace Orx
