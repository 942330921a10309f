// The size of an error code without its sign. Codes travel negated through
// the C APIs, and -INT_MIN does not fit an int, so the result is unsigned.
#pragma once

namespace Zub {

inline unsigned int magnitude(int value)
{
    return value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
}

} // namespace Zub
