// Frames as "605#40 18 10 01 00 00 00 00" texts, for readable expectations,
// and data frames made from their bytes.
#pragma once

#include "parlo/common/CANMsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ParloTest {

inline std::string frameText(const Zub::CCANMsg& msg)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%03X#", msg.getID());
    std::string text(buf);
    if (msg.isRTR())
        return text + "R" + std::to_string(msg.getDataLen());
    for (unsigned char i = 0; i < msg.getDataLen() && i < 8; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", msg[i]);
        text += buf;
    }
    return text;
}

inline std::vector<std::string> frameTexts(const std::vector<Zub::CCANMsg>& frames)
{
    std::vector<std::string> out;
    for (const auto& f : frames)
        out.push_back(frameText(f));
    return out;
}

// A data frame of id with bytes (at most eight) as its data.
inline Zub::CCANMsg dataFrame(unsigned int id, const std::vector<unsigned char>& bytes)
{
    Zub::CCANMsg msg(id, static_cast<unsigned char>(bytes.size()));
    for (unsigned char i = 0; i < bytes.size(); ++i)
        msg[i] = bytes[i];
    return msg;
}

} // namespace ParloTest
