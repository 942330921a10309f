// The record of one asynchronous event of the device network. Producers
// derive a concrete kind per event type and supply its text; the record is
// passed around as std::shared_ptr<CEvent> and not changed once handed over.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Orx {

class INamedObject;

class ORLIX_COMMON_EXPORT CEvent
{
public:
    // The high four bits of the type-and-level byte.
    enum SeverityLevel : std::uint8_t
    {
        SEVERITY_NORMAL = 0,
        SEVERITY_ERROR = 2
    };

    // Event types of the low four bits.
    enum EventType : std::uint8_t
    {
        EVENT_COMM_STATE = 1,
        EVENT_DATA_LINK_LAYER = 2,
        EVENT_STACK_ERROR = 4,
        EVENT_EMERGENCY = 5,
        EVENT_GUARDING = 6
    };

    CEvent();
    CEvent(const CEvent& other) = default;
    CEvent& operator=(const CEvent& other) = default;
    virtual ~CEvent();

    virtual std::string toString() const = 0;

    // Not owned; may be null.
    INamedObject* getSender() const { return m_sender; }
    std::uint8_t getType() const { return static_cast<std::uint8_t>(m_typeAndLevel & 0x0Fu); }
    std::uint8_t getLevel() const { return static_cast<std::uint8_t>(m_typeAndLevel >> 4); }
    // Only the low four bits of level survive.
    void setLevel(SeverityLevel level);
    std::uint32_t getData1() const { return m_data1; }

protected:
    // data2 and data3 are accepted for the producers' convenience and not kept.
    CEvent(INamedObject* sender, std::uint8_t typeAndLevel, std::uint32_t data1,
           std::uint32_t data2 = 0, std::uint32_t data3 = 0);

private:
    INamedObject* m_sender;
    std::uint8_t m_typeAndLevel;
    std::uint32_t m_data1;
};

// Writes the event's toString text, nothing before or after it.
ORLIX_COMMON_EXPORT std::ostream& operator<<(std::ostream& stream, const CEvent& event);

} // namespace Orx
