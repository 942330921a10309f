/*
 * Joins a simulated device with its inputs by handing itself to them as owner.
 */
#include "orlix/driver/sim/DigitalIn/SimDigitalInDevice.h"

namespace Orx {

CSimDigitalInDevice::CSimDigitalInDevice(const std::string& name)
    : CSimDeviceInterface(name), CSimDigitalIn(name, this)
{
}

CSimDigitalInDevice::~CSimDigitalInDevice() = default;

} // namespace Orx
