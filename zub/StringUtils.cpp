/*
 * Converts single hex digits to numbers and back, one nibble per call.
 */
#include "zub/StringUtils.h"

namespace Zub {
namespace String {

int HexToInt(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char LNibbleToHex(char c)
{
    static const char digits[] = "0123456789ABCDEF";
    // The mask keeps the index within 0 to 15, even for a negative char; 0x3C gives 'C'.
    return digits[static_cast<unsigned char>(c) & 0x0Fu];
}

} // namespace String
} // namespace Zub
