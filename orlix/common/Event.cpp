/*
 * Stores an event's type and severity together in one byte and streams an event through its
 * virtual toString, so each concrete kind decides its own text.
 */
#include "orlix/common/Event.h"

#include <ostream>

namespace Orx {

CEvent::CEvent()
    : m_sender(nullptr), m_typeAndLevel(0), m_data1(0)
{
}

CEvent::CEvent(INamedObject* sender, std::uint8_t typeAndLevel, std::uint32_t data1,
               std::uint32_t /*data2*/, std::uint32_t /*data3*/)
    : m_sender(sender), m_typeAndLevel(typeAndLevel), m_data1(data1)
{
}

CEvent::~CEvent() = default;

void CEvent::setLevel(SeverityLevel level)
{
    // Type 5 set to SEVERITY_ERROR: 2 shifted by four is 0x20, joined with the kept 0x05 to 0x25.
    const unsigned shifted = (static_cast<unsigned>(level) << 4) & 0xFFu;
    m_typeAndLevel = static_cast<std::uint8_t>((m_typeAndLevel & 0x0Fu) | shifted);
}

std::ostream& operator<<(std::ostream& stream, const CEvent& event)
{
    stream << event.toString();
    return stream;
}

} // namespace Orx
