/*
 * Gives request ids their text for logs and streams. The stream operator goes through toString,
 * which looks the id up in one shared table.
 */
#include "orlix/core/CommunicationStateRequest.h"

#include <map>
#include <ostream>

namespace Orx {

namespace {

// Built once, on first use (thread-safe static initialisation), never changed.
const std::map<int32_t, std::string>& requestTexts()
{
    static const std::map<int32_t, std::string> texts = {
        {CCommunicationStateRequest::START, "START"},
        {CCommunicationStateRequest::STOP, "STOP"},
        {CCommunicationStateRequest::SET_PREOPERATIONAL, "SET_PREOPERATIONAL"},
        {CCommunicationStateRequest::RESET_DEVICE, "RESET_DEVICE"},
        {CCommunicationStateRequest::RESET_COMMUNICATION, "RESET_COMMUNICATION"},
    };
    return texts;
}

} // namespace

std::string CCommunicationStateRequest::toString() const
{
    const auto& texts = requestTexts();
    // A request may carry an id outside the enumeration: 5, for example, is not found and yields
    // an empty text rather than an error.
    auto it = texts.find(static_cast<int32_t>(m_id));
    return it != texts.end() ? it->second : std::string();
}

std::ostream& operator<<(std::ostream& os, const CCommunicationStateRequest& request)
{
    return os << request.toString();
}

} // namespace Orx
