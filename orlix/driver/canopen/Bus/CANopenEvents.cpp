/*
 * Builds the records a CANopen bus queues as events and turns them into readable text. A
 * constructor packs event type and severity into one byte and hands it to CEvent with the sender
 * and a 32-bit value; toString reads sender and value back later and looks up the wording only
 * then. The helpers in the unnamed namespace serve both sides and cope with a missing sender and
 * with values outside their tables.
 */
#include "orlix/driver/canopen/Bus/CANopenEvents.h"

#include "orlix/common/NamedObject.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/canopen/Bus/ParloCANopenBus.h"
#include "zub/ErrorCodes.h"

#include <cstdlib>
#include <sstream>

namespace Orx {
namespace CANopen {

namespace {

// Severity goes into the high four bits and the type into the low four, so level 2 with type 6
// gives 0x26. Both must stay below 16: a larger type would run into the severity bits, and the
// cast would cut a larger level.
std::uint8_t typeByte(CEvent::EventType type, CEvent::SeverityLevel level)
{
    return static_cast<std::uint8_t>((level << 4) | type);
}

INamedObject* senderOf(IDeviceInterface* device)
{
    return device;
}

std::string nameOf(const INamedObject* sender)
{
    return sender != nullptr ? sender->getName() : std::string();
}

const char* nmtEventName(std::uint32_t value)
{
    switch (value) {
    case 0:
        return "initialising";
    case 1:
        return "stopped";
    case 2:
        return "operational";
    case 3:
        return "preoperational";
    default:
        return "unknown NMT event";
    }
}

// The stack's guard event 4 (a node state error) reads "node state changed"
// here, and its 5 (node state changed) falls among the unknown values.
const char* guardEventName(std::uint32_t value)
{
    static const char* const names[] = {"node guarding error occurred", "node guarding error resolved",
                                        "heartbeat error occurred", "heartbeat error resolved",
                                        "node state changed"};
    return value < sizeof names / sizeof names[0] ? names[value] : "unknown guarding event";
}

bool isGuardingError(std::uint32_t value)
{
    return value == 0 || value == 2;
}

} // namespace

CCommStateEvent::CCommStateEvent(IDeviceInterface* device, std::uint32_t value)
    : CEvent(senderOf(device), typeByte(EVENT_COMM_STATE, SEVERITY_NORMAL), value)
{
}

CCommStateEvent::~CCommStateEvent() = default;

std::string CCommStateEvent::toString() const
{
    std::ostringstream text;
    text << "Communication state event emitted from " << nameOf(getSender()) << " with event value "
         << nmtEventName(getData1());
    return text.str();
}

CDataLinkLayerEvent::CDataLinkLayerEvent(CParloCANopenBus* bus, std::uint32_t value)
    : CEvent(bus, typeByte(EVENT_DATA_LINK_LAYER, SEVERITY_NORMAL), value)
{
}

CDataLinkLayerEvent::~CDataLinkLayerEvent() = default;

std::string CDataLinkLayerEvent::toString() const
{
    // The value travels unsigned and is made signed again for ErrorToString. The number printed is
    // its magnitude in hex: 0xFFFFFFF6 is code -10 and appears as 0xa. Widening to long long
    // before std::abs matters for the lowest 32-bit value, whose magnitude does not fit an int.
    const int code = static_cast<std::int32_t>(getData1());
    std::ostringstream text;
    text << "Data link layer event emitted from " << nameOf(getSender()) << " with error code 0x" << std::hex
         << std::abs(static_cast<long long>(code)) << " - " << ErrorToString(code);
    return text.str();
}

CErrorEvent::CErrorEvent(CParloCANopenBus* bus, std::uint32_t value)
    : CEvent(bus, typeByte(EVENT_STACK_ERROR, SEVERITY_NORMAL), value)
{
}

CErrorEvent::~CErrorEvent() = default;

std::string CErrorEvent::toString() const
{
    // Printed as a signed decimal, so a negative code keeps its minus sign here, unlike in the
    // data link layer text.
    const int code = static_cast<std::int32_t>(getData1());
    std::ostringstream text;
    text << "Error event emitted from " << nameOf(getSender()) << " with error code " << code << " - "
         << ErrorToString(code);
    return text.str();
}

CDeviceGuardingEvent::CDeviceGuardingEvent(IDeviceInterface* device, std::uint32_t value)
    : CEvent(senderOf(device),
             typeByte(EVENT_GUARDING, isGuardingError(value) ? SEVERITY_ERROR : SEVERITY_NORMAL), value)
{
}

CDeviceGuardingEvent::~CDeviceGuardingEvent() = default;

std::string CDeviceGuardingEvent::toString() const
{
    std::ostringstream text;
    text << "Device monitoring of " << nameOf(getSender()) << " has triggered the following event: "
         << guardEventName(getData1());
    return text.str();
}

} // namespace CANopen
} // namespace Orx
