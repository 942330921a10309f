// The entries of an ini file (its sections) or of a section (its keys), kept
// twice: owned and in file order, which is what gets written back, and by
// name for look-ups. Repeated names all stay in the order; a name reaches the
// first entry that carries it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zub {

template <typename T>
class CIniFileList
{
public:
    using NameOf = const std::string& (T::*)() const;

    explicit CIniFileList(NameOf nameOf)
        : m_nameOf(nameOf)
    {
    }

    T* append(std::unique_ptr<T> entry)
    {
        T* const added = entry.get();
        m_entries.push_back(std::move(entry));
        // emplace keeps an existing mapping: the first of a name stays reachable.
        m_byName.emplace((added->*m_nameOf)(), added);
        return added;
    }

    T* find(const std::string& name) const
    {
        const auto it = m_byName.find(name);
        return it == m_byName.end() ? nullptr : it->second;
    }

    std::size_t size() const { return m_entries.size(); }

    // Null when index is not below size().
    T* at(std::size_t index) const { return index < m_entries.size() ? m_entries[index].get() : nullptr; }

    const std::vector<std::unique_ptr<T>>& entries() const { return m_entries; }

    // Destroys the entry that the name reaches; a repeated entry of that name
    // becomes the one reached instead.
    void erase(const std::string& name)
    {
        const auto mapIt = m_byName.find(name);
        if (mapIt == m_byName.end())
            return;
        T* const victim = mapIt->second;
        m_byName.erase(mapIt);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->get() == victim) {
                m_entries.erase(it);
                break;
            }
        }
        for (const auto& entry : m_entries) {
            if ((entry.get()->*m_nameOf)() == name) {
                m_byName.emplace(name, entry.get());
                break;
            }
        }
    }

    void clear()
    {
        m_byName.clear();
        m_entries.clear();
    }

private:
    NameOf m_nameOf;
    std::vector<std::unique_ptr<T>> m_entries;
    std::map<std::string, T*> m_byName;
};

} // namespace Zub
