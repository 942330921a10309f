// The texts of a BK51xx coupler's emergency diagnosis: the error register's
// device or communication error bits (bytes 2 to 4) and the trigger of the
// message (bytes 5 to 7). Numbers are written as a stream writes them by
// default: hexadecimal in lower case without leading zeros, decimal plainly.
#pragma once

#include <string>

namespace Zub {

class CEmcyMsg;

namespace BeckhoffEmcyText {

// Empty unless the register is 81h (device error of byte 4) or 91h
// (communication error of byte 3) and that byte is not 0.
std::string registerText(const CEmcyMsg& msg);
// "0x<trigger> - " and the text of the trigger in byte 5.
std::string triggerText(const CEmcyMsg& msg);

} // namespace BeckhoffEmcyText
} // namespace Zub
