// The first base of every device: the lock that the device layer's scope
// guard takes around each device call. A CANopen driver maps it to its
// node's recursive access lock; a device that needs no lock does nothing.
#pragma once

#include "orlix/core/orlix_core_export.h"

namespace Orx {

class ORLIX_CORE_EXPORT IDeviceAccessInterlock
{
public:
    virtual void lockDeviceAccess() const = 0;
    virtual void unlockDeviceAccess() const = 0;

protected:
    // Devices are deleted through IDeviceInterface, never through this base.
    ~IDeviceAccessInterlock() = default;
};

} // namespace Orx
