// RFC 4648 Base32 (standard alphabet, upper case) for clients of the base
// library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zub/zub_export.h"

namespace Base32 {

// Eight characters per five bytes; a short final group is completed with zero
// bits and, unless withoutPadding is true, padded with "=".
ZUB_EXPORT std::string Encode(const std::vector<uint8_t>& data, bool withoutPadding = false);
ZUB_EXPORT std::string Encode(const std::string& data, bool withoutPadding = false);

// Decodes upper-case Base32 text with or without its "=" padding. Any
// character outside the alphabet, or alphabet characters after the padding,
// make the result empty.
ZUB_EXPORT std::string Decode(const std::vector<uint8_t>& text);
ZUB_EXPORT std::string Decode(const std::string& text);

} // namespace Base32
