// The FSA states of CiA 434 with their names.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CEnumStringMap;

namespace DS434 {

enum eFSAState : unsigned char {
    FSA_STATE_RESERVED = 0,
    FSA_STATE_IDLE = 1,
    FSA_STATE_CONFIG = 2,
    FSA_STATE_NON_OPERATING = 3,
    FSA_STATE_OPERATING = 4,
    FSA_STATE_TERMINATED = 5,
    FSA_STATE_INTERRUPTED = 6,
    FSA_STATE_ERROR = 7,
    FSA_STATE_DIRECT_EXECUTION = 8,
    FSA_STATE_INVALID = 15,
};

// State numbers to names ("Idle", "Direct execution", ...); 9 to 14 have none.
PARLO_EXPORT const CEnumStringMap& fsaStateNames();

} // namespace DS434
} // namespace Zub
