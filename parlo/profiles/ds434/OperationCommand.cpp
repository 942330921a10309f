/*
 * Renders a command word as one line of text; snprintf bounds it to the buffer and always ends it
 * with a null.
 */
#include "parlo/profiles/ds434/OperationCommand.h"

#include <cstdio>

namespace Zub {
namespace DS434 {

std::string COperationCommand::toString() const
{
    char text[32];
    const unsigned int value = *this;
    std::snprintf(text, sizeof text, "0x%02x [BM:%d T:%d CMD:%d]", value, getBits(BM_BIT), getBits(TOGGLE_BIT),
                  command());
    return text;
}

} // namespace DS434
} // namespace Zub
