// The private part of IAxisInterface. Drivers that need more private state
// derive from it, fill these fields directly and hand an instance to the
// axis constructor, which owns it from then on.
#pragma once

#include "orlix/device/axis/AxisFlags.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>
#include <memory>

namespace Orx {

class IAxisInterface;
class IHomingInterface;

class ORLIX_DEVICE_EXPORT IAxisInterfacePrivate
{
public:
    explicit IAxisInterfacePrivate(IAxisInterface* axis);
    virtual ~IAxisInterfacePrivate();
    IAxisInterfacePrivate(const IAxisInterfacePrivate&) = delete;
    IAxisInterfacePrivate& operator=(const IAxisInterfacePrivate&) = delete;

    IAxisInterface* q_func() const { return axis; }

    IAxisInterface* axis;
    std::int8_t polarity = 1;
    // Counted in device units, added after the polarity.
    std::int32_t positionOffset = 0;
    std::int64_t positionCounter = 0;
    // Travel limits as drive counter values.
    std::int32_t minPosition = 0;
    std::int32_t maxPosition = 1;
    std::uint32_t maxVelocity = 1;
    std::uint32_t minAbsoluteVelocity = 0;
    std::uint32_t maxAcceleration = 1;
    std::uint32_t minAcceleration = 1;
    std::uint32_t quickStopDeceleration = 1;
    double revolutionsPerMeter = 1000.0;
    // Exists from construction with the default scaling and is only ever
    // updated in place: pumps keep pointers to it.
    std::unique_ptr<CAxisSiUnits> siUnits;
    // Current motion profile, device units.
    std::uint32_t acceleration = 0;
    std::uint32_t deceleration = 0;
    // Not owned.
    IHomingInterface* homingInterface = nullptr;
    CAxisFlags axisFlags;
};

} // namespace Orx
