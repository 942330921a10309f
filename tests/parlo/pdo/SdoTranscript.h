// SDO requests a peer received as short texts: "R 1400/01" for an upload,
// "W 1400/01 C0000205" for an expedited download (value in hex).
#pragma once

#include "parlo/common/CANMsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ParloTest {

inline std::vector<std::string> sdoTranscript(const std::vector<Zub::CCANMsg>& requests)
{
    std::vector<std::string> out;
    for (const Zub::CCANMsg& msg : requests) {
        const unsigned char cmd = msg[0];
        const unsigned int index = msg[1] | (unsigned(msg[2]) << 8);
        char text[40];
        if (cmd == 0x40) {
            std::snprintf(text, sizeof text, "R %04X/%02X", index, msg[3]);
        } else if ((cmd & 0xE3) == 0x23) {
            const unsigned int size = 4 - ((cmd >> 2) & 3);
            unsigned int value = 0;
            for (unsigned int i = 0; i < size; ++i)
                value |= unsigned(msg[static_cast<unsigned char>(4 + i)]) << (8 * i);
            std::snprintf(text, sizeof text, "W %04X/%02X %0*X", index, msg[3], int(size * 2), value);
        } else {
            std::snprintf(text, sizeof text, "? %02X", cmd);
        }
        out.push_back(text);
    }
    return out;
}

} // namespace ParloTest
