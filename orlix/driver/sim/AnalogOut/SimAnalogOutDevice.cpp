/*
 * Joins the device base and the outputs, naming itself as their carrying device.
 */
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDevice.h"

namespace Orx {

CSimAnalogOutDevice::CSimAnalogOutDevice(const std::string& name)
    : CSimDeviceInterface(name), CSimAnalogOut(name, this)
{
}

CSimAnalogOutDevice::~CSimAnalogOutDevice() = default;

} // namespace Orx
