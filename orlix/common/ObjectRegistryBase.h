// Keyed registry: a name maps to a shared pointer of the object, kept in
// ascending byte order of the names under a recursive mutex. The first object
// put under a name stays; later ones are refused. Concrete registries add
// put (with their key) and get (with their failure text).
//
// Objects are never released while the mutex is held: their destructors may
// call back into this or another registry.
#pragma once

#include "orlix/common/orlix_common_export.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Orx {

namespace RegistryDetail {
// Out-of-line helpers, so that the template needs no logging headers.
ORLIX_COMMON_EXPORT void traceConstruction(const void* registry);
ORLIX_COMMON_EXPORT void traceDestruction(const void* registry);
ORLIX_COMMON_EXPORT void warnDuplicate(const std::string& name);
// Throws CConfigurationException "Registration of device with empty name not possible".
[[noreturn]] ORLIX_COMMON_EXPORT void throwEmptyName();
} // namespace RegistryDetail

template <class T>
class CObjectRegistryBase
{
public:
    CObjectRegistryBase(const CObjectRegistryBase&) = delete;
    CObjectRegistryBase& operator=(const CObjectRegistryBase&) = delete;

    bool exists(const std::string& name) const
    {
        Zub::CGuard guard(m_mutex.get());
        return m_entries.find(name) != m_entries.end();
    }

    int count() const
    {
        Zub::CGuard guard(m_mutex.get());
        return static_cast<int>(m_entries.size());
    }

    bool isEmpty() const
    {
        Zub::CGuard guard(m_mutex.get());
        return m_entries.empty();
    }

    // Snapshot of the names, ascending.
    std::vector<std::string> getAllNames() const
    {
        Zub::CGuard guard(m_mutex.get());
        std::vector<std::string> names;
        names.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            names.push_back(entry.first);
        return names;
    }

    // Snapshot of the objects, in the order of getAllNames.
    std::vector<std::shared_ptr<T>> getAllObjects() const
    {
        Zub::CGuard guard(m_mutex.get());
        std::vector<std::shared_ptr<T>> objects;
        objects.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            objects.push_back(entry.second);
        return objects;
    }

    virtual void clear()
    {
        takeAll();
    }

protected:
    CObjectRegistryBase()
        : m_mutex(new Zub::CMutex())
    {
        RegistryDetail::traceConstruction(this);
    }

    virtual ~CObjectRegistryBase()
    {
        RegistryDetail::traceDestruction(this);
        // Release the objects while the mutex still exists, in case a
        // destructor asks the registry something.
        takeAll();
    }

    // True when stored; false when the name is taken (the first object stays).
    bool putVal(const std::string& name, std::shared_ptr<T> object)
    {
        if (name.empty())
            RegistryDetail::throwEmptyName();

        bool inserted = false;
        {
            Zub::CGuard guard(m_mutex.get());
            // try_emplace leaves object untouched when the name is taken, so
            // a refused object is released with the parameter, after the
            // mutex.
            inserted = m_entries.try_emplace(name, std::move(object)).second;
        }
        if (!inserted)
            RegistryDetail::warnDuplicate(name);
        return inserted;
    }

    // The object stored under name, or an empty pointer.
    std::shared_ptr<T> getVal(const std::string& name) const
    {
        Zub::CGuard guard(m_mutex.get());
        auto it = m_entries.find(name);
        return it != m_entries.end() ? it->second : std::shared_ptr<T>();
    }

private:
    using Entries = std::map<std::string, std::shared_ptr<T>>;

    // Empties the registry; the caller releases the objects, outside the lock.
    Entries takeAll()
    {
        Entries taken;
        Zub::CGuard guard(m_mutex.get());
        taken.swap(m_entries);
        return taken;
    }

    Entries m_entries;
    std::unique_ptr<Zub::CMutex> m_mutex;
};

} // namespace Orx
