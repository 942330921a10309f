// SDO time-outs of a master bus whose peers run in this process. A stall of
// the whole process can make an answer later than the stack's 100 ms
// (pre-operational) and 200 ms (default) by far; only a test of a time-out
// sets a short one, on purpose and saying so.
#pragma once

#include "parlo/bus/CANopenBus.h"

namespace ParloTest {

constexpr unsigned int PEER_SDO_TIMEOUT_MS = 3000;
// Apart from the default, so a test can tell which one a node is on.
constexpr unsigned int PEER_PREOP_SDO_TIMEOUT_MS = 2500;

inline void allowLatePeerAnswers(Zub::CCANopenBus& bus)
{
    bus.setSdoTransferTimeout(Zub::SDO_TIMEOUT_DEFAULT, PEER_SDO_TIMEOUT_MS);
    bus.setSdoTransferTimeout(Zub::SDO_TIMEOUT_PREOP, PEER_PREOP_SDO_TIMEOUT_MS);
}

} // namespace ParloTest
