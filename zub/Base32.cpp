/*
 * Both directions pass the data through a small bit accumulator: Encode shifts in 8 bits and takes
 * out 5, Decode shifts in 5 and takes out 8. Decode looks each character up in a 256-entry table.
 * The string overloads copy their text into a byte vector first.
 */
#include "zub/Base32.h"

#include <array>

namespace Base32 {

namespace {

const char s_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Both markers are negative, so they cannot collide with the digit values 0 to 31.
constexpr int8_t kInvalid = -1;
constexpr int8_t kPadding = -2;

constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& entry : table)
        entry = kInvalid;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = static_cast<int8_t>(c - 'A');
    for (int c = '2'; c <= '7'; ++c)
        table[c] = static_cast<int8_t>(c - '2' + 26);
    table['='] = kPadding;
    return table;
}

// Built at compile time, so it is ready before any caller runs.
constexpr std::array<int8_t, 256> s_decodeTable = makeDecodeTable();

} // namespace

std::string Encode(const std::vector<uint8_t>& data, bool withoutPadding)
{
    std::string out;
    out.reserve((data.size() + 4) / 5 * 8);
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t byte : data) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(s_alphabet[(buffer >> bits) & 0x1Fu]);
        }
        // Keeps just the bits not yet written, at most 4, so old bits never pile up in the buffer.
        buffer &= (1u << bits) - 1u;
    }
    // One to four bits are left over: the byte 0x66 gives 01100 (M), then 110 filled up to 11000
    // (Y).
    if (bits > 0)
        out.push_back(s_alphabet[(buffer << (5 - bits)) & 0x1Fu]);
    if (!withoutPadding) {
        while (out.size() % 8 != 0)
            out.push_back('=');
    }
    return out;
}

std::string Encode(const std::string& data, bool withoutPadding)
{
    return Encode(std::vector<uint8_t>(data.begin(), data.end()), withoutPadding);
}

std::string Decode(const std::vector<uint8_t>& text)
{
    std::string out;
    out.reserve(text.size() * 5 / 8);
    uint32_t buffer = 0;
    int bits = 0;
    bool inPadding = false;
    for (uint8_t c : text) {
        const int8_t value = s_decodeTable[c];
        if (value == kInvalid)
            return std::string();
        if (value == kPadding) {
            inPadding = true;
            continue;
        }
        if (inPadding)
            return std::string();
        buffer = (buffer << 5) | static_cast<uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFFu));
        }
        buffer &= (1u << bits) - 1u;
    }
    // Fewer than 8 left-over bits are dropped here: MY carries 10 bits and gives one byte.
    return out;
}

std::string Decode(const std::string& text)
{
    return Decode(std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace Base32
