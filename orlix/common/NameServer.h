// Typed name servers: one process-wide registry per name-served class that
// maps a name to a plain pointer of that class and back. Objects enter their
// class's server themselves through the registrator base and leave it when
// that base is destroyed. The C APIs use the pointers kept here as handles.
//
// A server has no lock: changes happen while a configuration is built or torn
// down, and callers serialise them with their look-ups.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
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
    using const_iterator = typename ObjectsByName::const_iterator;

    CNameServer() = default;
    CNameServer(const CNameServer&) = delete;
    CNameServer& operator=(const CNameServer&) = delete;

    // Throws CConfigurationException when the name is taken; nothing changes then.
    bool registerObject(T object, const std::string& name)
    {
        if (m_objectsByName.find(name) != m_objectsByName.end())
            NameServerDetail::throwAlreadyRegistered(name);
        m_objectsByName.emplace(name, object);
        m_namesByObject.emplace(object, name);
        NameServerDetail::logRegistered(name, this);
        return true;
    }

    // An object that is not entered is ignored.
    void unregisterObject(T object)
    {
        const auto byObject = m_namesByObject.find(object);
        if (byObject == m_namesByObject.end())
            return;
        m_objectsByName.erase(byObject->second);
        m_namesByObject.erase(byObject);
    }

    bool isRegistered(const std::string& name) const
    {
        return m_objectsByName.find(name) != m_objectsByName.end();
    }

    // Throws CConfigurationException for a name that is not entered; callers
    // that want a return code ask isRegistered first.
    T lookup(const std::string& name) const
    {
        const auto it = m_objectsByName.find(name);
        if (it == m_objectsByName.end())
            NameServerDetail::throwNotRegistered(name, this);
        return it->second;
    }

    // The name object is entered under, or null when it is not entered. The
    // C APIs ask this before they use a client's handle as an object.
    const std::string* nameOf(T object) const
    {
        const auto it = m_namesByObject.find(object);
        return it == m_namesByObject.end() ? nullptr : &it->second;
    }

    std::uint64_t count() const { return m_objectsByName.size(); }

    // The object at position index of the name order; the caller checks
    // index < count() first.
    T objectAt(std::uint64_t index) const
    {
        return std::next(m_objectsByName.begin(), static_cast<std::ptrdiff_t>(index))->second;
    }

    // The first of prefix0, prefix1, ... that is not entered. Nothing is
    // reserved: the caller registers the name by constructing its object.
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

    const_iterator begin() const { return m_objectsByName.begin(); }
    const_iterator end() const { return m_objectsByName.end(); }

private:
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
