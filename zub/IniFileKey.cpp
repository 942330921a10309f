/*
 * Holds one ini entry and writes it piece by piece, stopping at the first piece the stream
 * refuses, so a failed call can leave part of the line behind.
 */
#include "zub/IniFileKey.h"

namespace Zub {

namespace {

bool put(FILE* stream, const std::string& text)
{
    // Empty text succeeds without a write.
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

} // namespace

CIniFileKey::CIniFileKey(const std::string& name, const std::string& value, const std::string& comment)
    : m_name(name)
    , m_comment(comment)
    , m_value(value)
{
}

int CIniFileKey::writeToFile(FILE* stream) const
{
    if (stream == nullptr)
        return -5;
    const bool ok = put(stream, m_comment) && put(stream, m_name) && put(stream, "=")
                    && put(stream, m_value) && put(stream, "\n");
    return ok ? 0 : -5;
}

} // namespace Zub
