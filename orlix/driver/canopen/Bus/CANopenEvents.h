// The event records a CANopen bus puts into the environment's event queue:
// NMT state changes, data-link and stack errors, and node guarding or
// heartbeat events. Emergencies use the device layer's CEmergencyEvent.
// Immutable once built; the sender must outlive the record's readers.
#pragma once

#include "orlix/common/Event.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <string>

namespace Orx {

class IDeviceInterface;
class CParloCANopenBus;

namespace CANopen {

// Type 1: the NMT state of the device's node changed.
class ORLIX_CANOPEN_EXPORT CCommStateEvent : public CEvent
{
public:
    // Without a device the event has no sender.
    CCommStateEvent(IDeviceInterface* device, std::uint32_t value);
    ~CCommStateEvent() override;
    std::string toString() const override;
};

// Type 2: an error of the CAN layer; the value is a negative SDK code.
class ORLIX_CANOPEN_EXPORT CDataLinkLayerEvent : public CEvent
{
public:
    CDataLinkLayerEvent(CParloCANopenBus* bus, std::uint32_t value);
    ~CDataLinkLayerEvent() override;
    std::string toString() const override;
};

// Type 4: an error the stack reports; the value is an SDK code.
class ORLIX_CANOPEN_EXPORT CErrorEvent : public CEvent
{
public:
    CErrorEvent(CParloCANopenBus* bus, std::uint32_t value);
    ~CErrorEvent() override;
    std::string toString() const override;
};

// Type 6: node guarding or heartbeat supervision of the device's node; an
// error that occurred (values 0 and 2) has the error level.
class ORLIX_CANOPEN_EXPORT CDeviceGuardingEvent : public CEvent
{
public:
    CDeviceGuardingEvent(IDeviceInterface* device, std::uint32_t value);
    ~CDeviceGuardingEvent() override;
    std::string toString() const override;
};

} // namespace CANopen
} // namespace Orx
