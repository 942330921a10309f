/*
 * Keeps a section's keys and turns them back into text. The data sits behind a private class,
 * which keeps the list type out of the public header. Adding, finding and removing go through that
 * one list, and writing walks it in file order, so repeated names are written too. The list owns
 * the keys: a pointer handed out is valid until its key is removed or the section is destroyed.
 */
#include "zub/IniFileSection.h"

#include "zub/IniFileList_p.h"

namespace Zub {

class CIniFileSectionPrivate
{
public:
    std::string name;
    std::string comment;
    CIniFileList<CIniFileKey> keys{&CIniFileKey::getKeyName};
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
    return d->keys.find(name);
}

bool CIniFileSection::containsKey(const std::string& name) const
{
    return d->keys.find(name) != nullptr;
}

int CIniFileSection::keyCount() const
{
    return static_cast<int>(d->keys.size());
}

CIniFileKey* CIniFileSection::keyAt(int index) const
{
    // The list takes an unsigned index, so a negative one is answered here.
    return index < 0 ? nullptr : d->keys.at(static_cast<size_t>(index));
}

int CIniFileSection::addKey(const std::string& name, const std::string& value, const std::string& comment)
{
    d->keys.append(std::make_unique<CIniFileKey>(name, value, comment));
    return 0;
}

int CIniFileSection::removeKey(const std::string& name)
{
    d->keys.erase(name);
    return 0;
}

int CIniFileSection::writeToFile(FILE* stream) const
{
    if (stream == nullptr)
        return -5;
    // The comment needs its own final line break, or the header would land on its last line.
    const std::string header = d->comment + "[" + d->name + "]\n";
    if (std::fwrite(header.data(), 1, header.size(), stream) != header.size())
        return -5;
    for (const auto& key : d->keys.entries()) {
        if (key->writeToFile(stream) != 0)
            return -5;
    }
    return std::fputc('\n', stream) == EOF ? -5 : 0;
}

} // namespace Zub
