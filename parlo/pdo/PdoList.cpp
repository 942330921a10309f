/*
 * Linear searches over PDO lists and mapping values, giving the PDOs that map an object or its
 * position within one mapping.
 */
#include "parlo/pdo/PdoList.h"

#include "parlo/pdo/PDO.h"

namespace Zub {

CPdoList::~CPdoList() = default;

CPdoList CPdoList::findPdosWithObjectMapped(const CObjDicIndex& key) const
{
    CPdoList found{NotOwning{}};
    for (IPDO* pdo : m_items)
        if (pdo != nullptr && pdo->isMapped(key))
            found.addItem(pdo);
    return found;
}

CPdoMappingEntryDword CPdoMappingEntries::mappingEntry(int position) const
{
    if (position < 0 || position >= size())
        return CPdoMappingEntryDword(0);
    return m_entries[static_cast<std::size_t>(position)];
}

// Index and subindex decide the match, not the bit length; with duplicates the first position
// wins.
int CPdoMappingEntries::indexOf(const CObjDicIndex& key) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].objDicIndex() == key)
            return static_cast<int>(i);
    return -1;
}

} // namespace Zub
