// Hexadecimal digit helpers used wherever bytes are stored as text (ini
// files keep binary values as hex digit pairs).
#pragma once

#include "zub/zub_export.h"

namespace Zub {
namespace String {

// Value of one hexadecimal digit (either case), or -1 for any other character.
ZUB_EXPORT int HexToInt(char c);

// Upper-case hexadecimal digit of the low four bits of c.
ZUB_EXPORT char LNibbleToHex(char c);

} // namespace String
} // namespace Zub
