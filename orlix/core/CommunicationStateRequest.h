// A request for a new communication state of a bus or a single device. The
// ids are the NMT command specifiers of CiA 301: a CANopen bus sends the id
// as the command byte of an NMT frame; other buses only log the request.
#pragma once

#include "orlix/core/orlix_core_export.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Orx {

class ORLIX_CORE_EXPORT CCommunicationStateRequest
{
public:
    enum Id : int32_t
    {
        START = 1,
        STOP = 2,
        SET_PREOPERATIONAL = 128,
        RESET_DEVICE = 129,
        RESET_COMMUNICATION = 130
    };

    // Any value is kept as it is, also one outside the enumeration.
    CCommunicationStateRequest(Id id) : m_id(id) {}

    Id getId() const { return m_id; }
    // "START", "STOP", ...; "" for an id without a text.
    std::string toString() const;

private:
    Id m_id;
};

// Writes toString() and nothing else.
ORLIX_CORE_EXPORT std::ostream& operator<<(std::ostream& os,
                                           const CCommunicationStateRequest& request);

} // namespace Orx
