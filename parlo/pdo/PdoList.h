// The PDO lists of a logical device, and the mapping values read from a node.
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/parlo_export.h"

#include <vector>

namespace Zub {

class IPDO;

// Pointers over a vector; an owning list deletes every non-null item when it
// goes.
template <class T>
class CPointerList
{
public:
    explicit CPointerList(bool owning = true) : m_owning(owning) {}
    virtual ~CPointerList()
    {
        if (m_owning)
            for (T* item : m_items)
                delete item;
    }
    CPointerList(const CPointerList&) = delete;
    CPointerList& operator=(const CPointerList&) = delete;
    CPointerList(CPointerList&& other) noexcept : m_items(std::move(other.m_items)), m_owning(other.m_owning)
    {
        other.m_items.clear();
    }

    void addItem(T* item) { m_items.push_back(item); }
    // Removes the first occurrence without deleting it.
    bool removeItem(T* item)
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
            if (*it == item) {
                m_items.erase(it);
                return true;
            }
        return false;
    }
    bool isEmpty() const { return m_items.empty(); }
    unsigned short size() const { return static_cast<unsigned short>(m_items.size()); }
    // std::out_of_range for an index not below the size.
    T*& operator[](unsigned char index) { return m_items.at(index); }
    T* const& operator[](unsigned char index) const { return m_items.at(index); }
    T*& at(unsigned char index) { return m_items.at(index); }
    T* const& at(unsigned char index) const { return m_items.at(index); }
    bool isOwning() const { return m_owning; }
    const std::vector<T*>& items() const { return m_items; }

protected:
    std::vector<T*> m_items;
    bool m_owning;
};

class PARLO_EXPORT CPdoList : public CPointerList<IPDO>
{
public:
    CPdoList() = default;
    CPdoList(CPdoList&&) = default;
    ~CPdoList() override;

    // The PDOs of this list that map the object, in list order; the result
    // only refers to them and deletes none.
    CPdoList findPdosWithObjectMapped(const CObjDicIndex& key) const;

private:
    struct NotOwning {};
    explicit CPdoList(NotOwning) : CPointerList<IPDO>(false) {}
};

// One CiA 301 mapping value.
class CPdoMappingEntryDword
{
public:
    CPdoMappingEntryDword(unsigned int value = 0) : m_value(value) {}
    unsigned int value() const { return m_value; }
    unsigned int& rData() { return m_value; }
    unsigned short index() const { return static_cast<unsigned short>(m_value >> 16); }
    unsigned char subIndex() const { return static_cast<unsigned char>(m_value >> 8); }
    unsigned char bitLength() const { return static_cast<unsigned char>(m_value); }
    CObjDicIndex objDicIndex() const { return CObjDicIndex(index(), subIndex()); }

private:
    unsigned int m_value;
};

// Mapping values in the order read from the node.
class PARLO_EXPORT CPdoMappingEntries
{
public:
    int size() const { return static_cast<int>(m_entries.size()); }
    void clear() { m_entries.clear(); }
    void append(CPdoMappingEntryDword value) { m_entries.push_back(value); }
    // 0 for a position out of range.
    CPdoMappingEntryDword mappingEntry(int position) const;
    int indexOf(const CObjDicIndex& key) const;
    bool contains(const CObjDicIndex& key) const { return indexOf(key) >= 0; }

private:
    std::vector<CPdoMappingEntryDword> m_entries;
};

} // namespace Zub
