// Typed name servers: one process-wide registry per name-served class that
// maps a name to a plain pointer of that class and back. Objects enter their
// class's server themselves through the registrator base and leave it when
// that base is destroyed. The C APIs use the pointers kept here as handles.
//
// Each server has a lock of its own over its two maps: objects that the C
// APIs build at run time enter while other threads count and look up. The
// lock is held for the map operation only, never while outside code runs.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace Orx {

namespace NameServerDetail {
// INFO "Named object <name> registered on name server <hex address>" on "CfgLogger".
ORLIX_COMMON_EXPORT void logRegistered(const std::string& name, const void* server);
// CConfigurationException "Object <name> is already registered on this name server".
[[noreturn]] ORLIX_COMMON_EXPORT void throwAlreadyRegistered(const std::string& name);
// CConfigurationException "Object <name> is not registered on this name server <address>".
[[noreturn]] ORLIX_COMMON_EXPORT void throwNotRegistered(const std::string& name,
                                                         const void* server);
} // namespace NameServerDetail

// T is a pointer to the served class.
template <class T>
class CNameServer
{
public:
    // Plain byte-wise order: "Pump10" before "Pump2", "Z" before "a".
    using ObjectsByName = std::map<std::string, T>;

    CNameServer() = default;
    CNameServer(const CNameServer&) = delete;
    CNameServer& operator=(const CNameServer&) = delete;

    // Throws CConfigurationException when the name is taken; nothing changes then.
    bool registerObject(T object, const std::string& name)
    {
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            taken = !m_objectsByName.emplace(name, object).second;
            if (!taken)
                m_namesByObject.emplace(object, name);
        }
        if (taken)
            NameServerDetail::throwAlreadyRegistered(name);
        NameServerDetail::logRegistered(name, this);
        return true;
    }

    // An object that is not entered is ignored.
    void unregisterObject(T object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto byObject = m_namesByObject.find(object);
        if (byObject == m_namesByObject.end())
            return;
        m_objectsByName.erase(byObject->second);
        m_namesByObject.erase(byObject);
    }

    bool isRegistered(const std::string& name) const { return find(name) != T(); }

    // Throws CConfigurationException for a name that is not entered; callers
    // that want a return code use find.
    T lookup(const std::string& name) const
    {
        const T object = find(name);
        if (object == T())
            NameServerDetail::throwNotRegistered(name, this);
        return object;
    }

    // The object entered under name, or null.
    T find(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_objectsByName.find(name);
        return it == m_objectsByName.end() ? T() : it->second;
    }

    // The name object is entered under, or null when it is not entered. The
    // text stays valid while the object stays entered. The C APIs ask this
    // before they use a client's handle as an object.
    const std::string* nameOf(T object) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_namesByObject.find(object);
        return it == m_namesByObject.end() ? nullptr : &it->second;
    }

    bool holds(T object) const { return nameOf(object) != nullptr; }

    std::uint64_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objectsByName.size();
    }

    // The object at position index of the name order, or null when there
    // are not that many.
    T objectAt(std::uint64_t index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index >= m_objectsByName.size())
            return T();
        return std::next(m_objectsByName.begin(), static_cast<std::ptrdiff_t>(index))->second;
    }

    // The first of prefix0, prefix1, ... that is not entered. Nothing is
    // reserved: a caller that registers the name by constructing its object
    // keeps other such callers out meanwhile.
    std::string uniqueName(const std::string& prefix, int* number = nullptr) const
    {
        int n = 0;
        std::string candidate = prefix + std::to_string(n);
        while (isRegistered(candidate))
            candidate = prefix + std::to_string(++n);
        if (number)
            *number = n;
        return candidate;
    }

    // A copy of the entries, for walks that call the objects.
    ObjectsByName entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_objectsByName;
    }

private:
    mutable std::mutex m_mutex;
    ObjectsByName m_objectsByName;
    std::map<T, std::string> m_namesByObject;
};

// The first base of every name-served interface, so that an interface
// pointer is also a pointer to this part (the C APIs cast handles from it).
//
// Every such part is known from its construction to its destruction, so a
// handle that a client passes in can be checked against the live parts before
// it is cast: a stale or foreign value is refused instead of dereferenced.
class ORLIX_COMMON_EXPORT INameServedObject
{
public:
    virtual void removeFromNameServer() = 0;

    // Whether address is the address of a name-served part that is
    // constructed and not yet destroyed. Takes a short process-wide lock.
    static bool isLive(const void* address);

    // How many name-served parts have been destroyed so far. While it reads
    // the same, every part found live before is live still, so a caller may
    // keep what it found out about one.
    static std::uint64_t departures();

protected:
    INameServedObject();
    INameServedObject(const INameServedObject& other);
    INameServedObject& operator=(const INameServedObject&) = default;
    // Objects are never deleted through this interface.
    ~INameServedObject();
};

// Enters its object into server S under a name for as long as it lives.
// T is the pointer type of the served class, S = CNameServer<T>.
template <class T, class S = CNameServer<T>>
class CNameServerRegistrator : public INameServedObject
{
public:
    // Unbound: the object is in no server.
    CNameServerRegistrator() = default;

    // A taken name throws from here, and with it from the derived constructor.
    CNameServerRegistrator(S& server, const std::string& name, const T& object)
        : m_server(&server), m_object(object)
    {
        server.registerObject(object, name);
    }

    // A copy is a different object and is in no server: it must never remove
    // the entry of the object it was copied from.
    CNameServerRegistrator(const CNameServerRegistrator&) : INameServedObject() {}

    // Assignment keeps this object's own entry.
    CNameServerRegistrator& operator=(const CNameServerRegistrator&) { return *this; }

    void removeFromNameServer() override { unregisterNamedObject(); }

    virtual ~CNameServerRegistrator() { unregisterNamedObject(); }

private:
    // The binding stays, so a second removal finds nothing to remove.
    void unregisterNamedObject()
    {
        if (m_server)
            m_server->unregisterObject(m_object);
    }

    S* m_server = nullptr;
    T m_object = T();
};

} // namespace Orx
