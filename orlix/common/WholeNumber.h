// One integer written as the whole of a configuration text. Blanks around it
// and a sign are allowed; "0x" or "0X" at the start switches to hexadecimal.
// A hexadecimal number may end in one "h" or "H", the usual CANopen way of
// writing it, which changes nothing ("6040h" is 6040h). Anything else after
// the number (a unit, a fraction, an exponent, a second "h", a prefix or a
// sign without digits) makes the text no number: read as its leading
// number, it would be another value.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <boost/optional.hpp>

#include <string>

namespace Orx {

// The number, or none; none as well outside the range of long long. radix
// is the base to read in (10 or 16) and turns 16 when "0x" switched it.
ORLIX_COMMON_EXPORT boost::optional<long long> wholeNumber(const std::string& text, int& radix);

} // namespace Orx
