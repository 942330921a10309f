/*
 * Packs an emergency code into a CEvent and renders it as text on demand, so the sender is asked
 * only when somebody reads the event.
 */
#include "orlix/device/EmergencyEvent.h"

#include "orlix/core/DeviceInterface.h"

#include <sstream>

namespace Orx {

namespace {

std::uint8_t typeAndLevel(std::uint32_t code)
{
    // The level goes into the high four bits: level 2 becomes 0x20, to which the event type is
    // added in the low bits.
    const std::uint8_t level = code != 0 ? CEvent::SEVERITY_ERROR : CEvent::SEVERITY_NORMAL;
    return static_cast<std::uint8_t>((level << 4) | CEvent::EVENT_EMERGENCY);
}

} // namespace

CEmergencyEvent::CEmergencyEvent(IDeviceInterface* device, std::uint32_t emergencyErrorCode,
                                 const std::string& text)
    : CEvent(device, typeAndLevel(emergencyErrorCode), emergencyErrorCode), m_text(text)
{
}

CEmergencyEvent::CEmergencyEvent(const CEmergencyEvent& other) = default;
CEmergencyEvent::CEmergencyEvent(CEmergencyEvent&& other) noexcept = default;
CEmergencyEvent& CEmergencyEvent::operator=(const CEmergencyEvent& other) = default;
CEmergencyEvent& CEmergencyEvent::operator=(CEmergencyEvent&& other) noexcept = default;
CEmergencyEvent::~CEmergencyEvent() = default;

IDeviceInterface* CEmergencyEvent::senderDevice() const
{
    // The cast gives null for a sender of another type, and toString then returns an empty text.
    return dynamic_cast<IDeviceInterface*>(getSender());
}

std::string CEmergencyEvent::toString() const
{
    if (!m_text.empty())
        return m_text;
    const IDeviceInterface* device = senderDevice();
    if (!device)
        return std::string();
    const std::uint32_t code = emergencyErrorCode();
    const std::string deviceText = device->getDevErrMsg(code);
    std::ostringstream text;
    // The code 138 is written as "0x8A (138d)", without leading zeros. std::hex persists in the
    // stream, so std::dec must precede the second number.
    text << "Device emergency event emitted from " << device->getName()
         << " with emergency error code 0x" << std::hex << std::uppercase << code << " ("
         << std::dec << code << "d) - " << deviceText;
    return text.str();
}

} // namespace Orx
