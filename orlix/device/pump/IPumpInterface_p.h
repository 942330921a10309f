// The private part of IPumpInterface. Derived pumps extend it; every field
// is read and written under the device-access lock of the pump's device.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class IPumpInterface;
class IValve;

class ORLIX_DEVICE_EXPORT IPumpInterfacePrivate
{
public:
    explicit IPumpInterfacePrivate(IPumpInterface* owner) : pump(owner) {}
    virtual ~IPumpInterfacePrivate();
    IPumpInterfacePrivate(const IPumpInterfacePrivate&) = delete;
    IPumpInterfacePrivate& operator=(const IPumpInterfacePrivate&) = delete;

    IPumpInterface* q_func() const { return pump; }

    IPumpInterface* pump;
    // Of the latest command, in device units, negative while the
    // accumulated volume falls.
    double cachedFlow = 0.0;
    // Accumulated volumes at which the latest command started and ends.
    double startVolume = 0.0;
    double targetVolume = 0.0;
    // Not owned.
    IValve* valve = nullptr;
};

} // namespace Orx
