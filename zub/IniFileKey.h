// One "name=value" line of an ini file, with the comment lines that stood
// before it.
#pragma once

#include <cstdio>
#include <string>

#include "zub/zub_export.h"

namespace Zub {

class ZUB_EXPORT CIniFileKey
{
public:
    CIniFileKey(const std::string& name, const std::string& value, const std::string& comment);
    CIniFileKey(const CIniFileKey&) = default;
    CIniFileKey(CIniFileKey&&) = default;
    CIniFileKey& operator=(const CIniFileKey&) = default;
    CIniFileKey& operator=(CIniFileKey&&) = default;

    const std::string& getKeyName() const { return m_name; }
    const std::string& getValue() const { return m_value; }
    const std::string& getComment() const { return m_comment; }
    void setValue(const std::string& value) { m_value = value; }

    // Writes the comment as stored, then "name=value\n". 0, or -5 when the
    // stream refuses the text.
    int writeToFile(FILE* stream) const;

private:
    std::string m_name;
    std::string m_comment;
    std::string m_value;
};

} // namespace Zub
