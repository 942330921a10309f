// Two-way table between integer enumeration values and their names, used for
// the texts of states, events, codes and unit symbols.
#pragma once

#include "zub/zub_export.h"

#include <memory>
#include <string>

namespace Zub {

class CEnumStringMapPrivate;

// Filled once by its owner, then only read. Lookups are exact: names are
// compared byte by byte (case-sensitive, no trimming).
class ZUB_EXPORT CEnumStringMap
{
public:
    CEnumStringMap();
    ~CEnumStringMap();
    CEnumStringMap(const CEnumStringMap&) = delete;
    CEnumStringMap& operator=(const CEnumStringMap&) = delete;

    // Adds the pair in both directions. An existing key keeps its entry in its
    // own direction; the other direction is still filled when its key is new.
    void insert(int value, const std::string& name);

    // The stored name of value, or defaultText itself when value has no entry
    // (the result then refers to the caller's object).
    const std::string& toString(int value, const std::string& defaultText) const;

    // The value stored for name; 0 and *found = false when there is none.
    int toEnum(const std::string& name, bool* found = nullptr) const;

private:
    std::unique_ptr<CEnumStringMapPrivate> d;
};

} // namespace Zub
