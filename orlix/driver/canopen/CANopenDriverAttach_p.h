// The last step of a CANopen driver factory: the new driver joins its bus,
// which then owns the attachment; a driver the bus refuses goes at once.
// Internal to the library.
#pragma once

#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"

#include <memory>

namespace Orx {

class IDeviceInterface;

template <class TDriver>
IDeviceInterface* attachCANopenDriver(CParloCANopenBus& bus, std::unique_ptr<TDriver> driver)
{
    IDeviceInterface* device = driver->device();
    bus.addDevice(device);
    driver.release();
    return device;
}

} // namespace Orx
