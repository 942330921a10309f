/*
 * Checks Base32 coding in both directions from one table that holds each plain text with its
 * padded and its bare form. The string and the byte-vector overloads must agree on that table, and
 * round trips over longer binary data follow. Rejected text must decode to an empty string, which
 * is also the correct result for empty input, so the result alone does not tell the two apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zub/Base32.h"

namespace {

struct Vector
{
    std::string plain;
    std::string padded;
    std::string bare;
};

// RFC 4648 section 10.
const Vector kVectors[] = {
    {"", "", ""},
    {"f", "MY======", "MY"},
    {"fo", "MZXQ====", "MZXQ"},
    {"foo", "MZXW6===", "MZXW6"},
    {"foob", "MZXW6YQ=", "MZXW6YQ"},
    {"fooba", "MZXW6YTB", "MZXW6YTB"},
    {"foobar", "MZXW6YTBOI======", "MZXW6YTBOI"},
};

TEST(Base32, EncodesRfcVectors)
{
    for (const auto& v : kVectors) {
        EXPECT_EQ(Base32::Encode(v.plain), v.padded) << v.plain;
        EXPECT_EQ(Base32::Encode(v.plain, true), v.bare) << v.plain;
        const std::vector<uint8_t> raw(v.plain.begin(), v.plain.end());
        EXPECT_EQ(Base32::Encode(raw), v.padded) << v.plain;
    }
}

TEST(Base32, DecodesRfcVectorsWithAndWithoutPadding)
{
    for (const auto& v : kVectors) {
        EXPECT_EQ(Base32::Decode(v.padded), v.plain) << v.padded;
        EXPECT_EQ(Base32::Decode(v.bare), v.plain) << v.bare;
        const std::vector<uint8_t> raw(v.padded.begin(), v.padded.end());
        EXPECT_EQ(Base32::Decode(raw), v.plain) << v.padded;
    }
}

TEST(Base32, RoundTripsEveryByteValue)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // A step of 37 gives the lengths 0, 37, 74, 111, 148, 185 and 222. Modulo 5 these are 0, 2, 4,
    // 1, 3, 0 and 2, so each possible tail of a 5-byte group occurs.
    for (size_t len = 0; len <= all.size(); len += 37) {
        const std::string part = all.substr(all.size() - len);
        EXPECT_EQ(Base32::Decode(Base32::Encode(part)), part) << len;
        EXPECT_EQ(Base32::Decode(Base32::Encode(part, true)), part) << len;
    }
}

TEST(Base32, InvalidTextDecodesToEmpty)
{
    const char* const invalid[] = {
        "mzxw6===",     // lower case
        "MZXW0===",     // 0 is not in the alphabet
        "MZXW1===", "MZXW8===", "MZXW9===",
        "MZXW 6YQ=",    // blank
        "MZXW6YQ=\n",   // line end
        "MY==MZXQ",     // alphabet characters after the padding
        "MY=A",
    };
    for (const char* text : invalid)
        EXPECT_EQ(Base32::Decode(std::string(text)), "") << text;
    // The explicit length 6 keeps the embedded NUL; without it the string would end after MZX.
    EXPECT_EQ(Base32::Decode(std::string("MZX\0W6", 6)), "");
    EXPECT_EQ(Base32::Decode(std::vector<uint8_t>{'M', 'Y', 0xC3, 0xA4}), "");  // bytes above 7Fh
}

} // namespace
