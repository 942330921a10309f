/*
 * Joins a simulated device with its outputs by handing itself to them as owner.
 */
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDevice.h"

namespace Orx {

CSimDigitalOutDevice::CSimDigitalOutDevice(const std::string& name)
    : CSimDeviceInterface(name), CSimDigitalOut(name, this)
{
}

CSimDigitalOutDevice::~CSimDigitalOutDevice() = default;

} // namespace Orx
