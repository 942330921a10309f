// States of the CiA 434 pump's finite state automaton and the operation
// commands that move it, and the length units both pump drivers convert with.
#pragma once

#include "orlix/common/SiUnits.h"

namespace Orx {
namespace DS434PumpStates {

constexpr unsigned char FSA_IDLE = 1;
constexpr unsigned char FSA_CONFIG = 2;
constexpr unsigned char FSA_NON_OPERATING = 3;
constexpr unsigned char FSA_INTERRUPTED = 6;
constexpr unsigned char FSA_ERROR = 7;
constexpr unsigned char FSA_DIRECT_EXECUTION = 8;
constexpr unsigned char COMMAND_TO_IDLE = 1;
constexpr unsigned char COMMAND_TO_CONFIG = 2;
constexpr unsigned char COMMAND_TO_NON_OPERATING = 3;
constexpr unsigned char COMMAND_INTERRUPT = 4;
constexpr unsigned char COMMAND_TO_DIRECT_EXECUTION = 6;

const SiUnits::CUnit MICROMETRE(-6, 1, 1);
const SiUnits::CUnit MILLIMETRE(-3, 1, 1);

} // namespace DS434PumpStates
} // namespace Orx
