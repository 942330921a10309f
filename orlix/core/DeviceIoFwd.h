// The device-side I/O interfaces of the device layer, as far as the device
// model needs them: IDeviceIoInterface hands out pointers to them and
// touches nothing else.
#pragma once

namespace Orx {

class IDigitalInInterface;
class IDigitalOutInterface;
class IAnalogInInterface;

} // namespace Orx
