/*
 * Formats a control word as one line of text: the raw value in hexadecimal, then its flag bits and
 * the command.
 */
#include "parlo/profiles/ds434/ControlWord.h"

#include <cstdio>

namespace Zub {
namespace DS434 {

std::string CControlWord::toString() const
{
    char text[32];
    const unsigned int value = *this;
    std::snprintf(text, sizeof text, "0x%01x [T:%d RSS:%d CS:%d CMD:%d]", value, getBits(TOGGLE_BIT),
                  getBits(RSS_BIT), getBits(CS_BIT), FSACommand());
    return text;
}

} // namespace DS434
} // namespace Zub
