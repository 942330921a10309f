// The event a bus puts into the environment's event queue when a device
// reports an emergency. Immutable once built; its text asks the sender
// device, which must therefore outlive the event's readers.
#pragma once

#include "orlix/common/Event.h"
#include "orlix/device/orlix_device_export.h"

#include <cstdint>
#include <string>

namespace Orx {

class IDeviceInterface;

class ORLIX_DEVICE_EXPORT CEmergencyEvent : public CEvent
{
public:
    // Severity level 2 for a non-zero code, 0 for code 0. device is never null.
    CEmergencyEvent(IDeviceInterface* device, std::uint32_t emergencyErrorCode,
                    const std::string& text = std::string());
    CEmergencyEvent(const CEmergencyEvent& other);
    CEmergencyEvent(CEmergencyEvent&& other) noexcept;
    CEmergencyEvent& operator=(const CEmergencyEvent& other);
    CEmergencyEvent& operator=(CEmergencyEvent&& other) noexcept;
    ~CEmergencyEvent() override;

    // The given text, or "Device emergency event emitted from <name> with
    // emergency error code 0x<HEX> (<dec>d) - <device's text for the code>".
    std::string toString() const override;

    std::uint32_t emergencyErrorCode() const { return getData1(); }
    // Null when the sender is not a device.
    IDeviceInterface* senderDevice() const;

private:
    std::string m_text;
};

} // namespace Orx
