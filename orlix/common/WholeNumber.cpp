/*
 * Parses a text as one integer by narrowing a pointer range from both ends (blanks, sign,
 * hexadecimal marks) and requiring the digits to fill what remains. The magnitude is read unsigned
 * and the sign applied last.
 */
#include "orlix/common/WholeNumber.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace Orx {

boost::optional<long long> wholeNumber(const std::string& text, int& radix)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* position = text.data();
    const char* end = text.data() + text.size();
    while (position != end && blank(*position))
        ++position;
    while (end != position && blank(end[-1]))
        --end;
    bool negative = false;
    if (position != end && (*position == '+' || *position == '-')) {
        negative = *position == '-';
        ++position;
    }
    if (end - position >= 2 && position[0] == '0' && (position[1] == 'x' || position[1] == 'X')) {
        // Written at once, so the caller sees 16 even when the text then proves to be no number.
        radix = 16;
        position += 2;
    }
    // No hexadecimal digit: the mark cannot be taken for one.
    if (radix == 16 && end != position && (end[-1] == 'h' || end[-1] == 'H'))
        --end;
    unsigned long long magnitude = 0;
    const std::from_chars_result read = std::from_chars(position, end, magnitude, radix);
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // Unsigned from_chars accepts no sign, so "--5" fails. The limit is one higher for negatives:
    // 9223372036854775808 passes only with a minus.
    if (position == end || read.ec != std::errc() || read.ptr != end || magnitude > largest + (negative ? 1 : 0))
        return boost::none;
    if (!negative)
        return static_cast<long long>(magnitude);
    // -(largest + 1) itself has no positive counterpart.
    return magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
}

} // namespace Orx
