/*
 * Keeps one ordered map per lookup direction; insert fills both, the lookups only read.
 */
#include "zub/EnumStringMap.h"

#include <map>

namespace Zub {

class CEnumStringMapPrivate
{
public:
    std::map<int, std::string> names;
    std::map<std::string, int> values;
};

CEnumStringMap::CEnumStringMap() : d(std::make_unique<CEnumStringMapPrivate>()) {}

// Defined here because unique_ptr can delete only a complete type.
CEnumStringMap::~CEnumStringMap() = default;

void CEnumStringMap::insert(int value, const std::string& name)
{
    // After (1, "A"), adding (1, "B") keeps 1 as "A", yet "B" also yields 1.
    d->names.emplace(value, name);
    d->values.emplace(name, value);
}

const std::string& CEnumStringMap::toString(int value, const std::string& defaultText) const
{
    const auto it = d->names.find(value);
    return it == d->names.end() ? defaultText : it->second;
}

int CEnumStringMap::toEnum(const std::string& name, bool* found) const
{
    const auto it = d->values.find(name);
    const bool ok = it != d->values.end();
    if (found)
        *found = ok;
    // A stored 0 looks the same; only found tells them apart.
    return ok ? it->second : 0;
}

} // namespace Zub
