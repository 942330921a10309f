#include "zub/IniFileSection.h"

#include <map>
#include <vector>

namespace Zub {

class CIniFileSectionPrivate
{
public:
    std::string name;
    std::string comment;
    std::vector<std::unique_ptr<CIniFileKey>> keys;
    std::map<std::string, CIniFileKey*> byName;
};

CIniFileSection::CIniFileSection(const std::string& name, const std::string& comment)
    : d(new CIniFileSectionPrivate)
{
    d->name = name;
    d->comment = comment;
}

CIniFileSection::~CIniFileSection() = default;

const std::string& CIniFileSection::sectionName() const
{
    return d->name;
}

const std::string& CIniFileSection::comment() const
{
    return d->comment;
}

CIniFileKey* CIniFileSection::findKey(const std::string& name) const
{
    const auto it = d->byName.find(name);
    return it == d->byName.end() ? nullptr : it->second;
}

bool CIniFileSection::containsKey(const std::string& name) const
{
    return d->byName.count(name) != 0;
}

int CIniFileSection::keyCount() const
{
    return static_cast<int>(d->keys.size());
}

CIniFileKey* CIniFileSection::keyAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= d->keys.size())
        return nullptr;
    return d->keys[static_cast<size_t>(index)].get();
}

int CIniFileSection::addKey(const std::string& name, const std::string& value, const std::string& comment)
{
    d->keys.push_back(std::make_unique<CIniFileKey>(name, value, comment));
    d->byName.emplace(name, d->keys.back().get());
    return 0;
}

int CIniFileSection::removeKey(const std::string& name)
{
    const auto mapIt = d->byName.find(name);
    if (mapIt == d->byName.end())
        return 0;
    CIniFileKey* const victim = mapIt->second;
    d->byName.erase(mapIt);
    for (auto it = d->keys.begin(); it != d->keys.end(); ++it) {
        if (it->get() == victim) {
            d->keys.erase(it);
            break;
        }
    }
    // A repeated key of the same name becomes reachable by name instead.
    for (const auto& key : d->keys) {
        if (key->getKeyName() == name) {
            d->byName.emplace(name, key.get());
            break;
        }
    }
    return 0;
}

int CIniFileSection::writeToFile(FILE* stream) const
{
    if (stream == nullptr)
        return -5;
    const std::string header = d->comment + "[" + d->name + "]\n";
    if (std::fwrite(header.data(), 1, header.size(), stream) != header.size())
        return -5;
    for (const auto& key : d->keys) {
        if (key->writeToFile(stream) != 0)
            return -5;
    }
    return std::fputc('\n', stream) == EOF ? -5 : 0;
}

} // namespace Zub
