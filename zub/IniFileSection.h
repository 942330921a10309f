// One "[name]" section of an ini file: its keys in file order and by name.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "zub/IniFileKey.h"
#include "zub/zub_export.h"

namespace Zub {

class CIniFile;
class CIniFileSectionPrivate;

class ZUB_EXPORT CIniFileSection
{
public:
    CIniFileSection(const std::string& name, const std::string& comment);
    virtual ~CIniFileSection();
    CIniFileSection(const CIniFileSection&) = delete;
    CIniFileSection& operator=(const CIniFileSection&) = delete;

    const std::string& sectionName() const;
    const std::string& comment() const;

    // The first key of that name (names are case-sensitive), or null.
    CIniFileKey* findKey(const std::string& name) const;
    bool containsKey(const std::string& name) const;

    // Keys in file order; repeated names all count.
    int keyCount() const;
    // Null when index is not below keyCount().
    CIniFileKey* keyAt(int index) const;

protected:
    friend class CIniFile;

    // Appends a key; a repeated name stays in the list but the name keeps
    // reaching the first key. Returns 0.
    int addKey(const std::string& name, const std::string& value, const std::string& comment);
    // Removes and destroys the first key of that name; 0 also when missing.
    int removeKey(const std::string& name);
    // Writes comment, "[name]\n", every key and one empty line. 0 or -5.
    int writeToFile(FILE* stream) const;

private:
    std::unique_ptr<CIniFileSectionPrivate> d;
};

} // namespace Zub
