// Handles of one kind of name-served object (pumps, valves, axes, ...): a
// value is taken only when it names a live part of that kind which its name
// server holds. A stale value, the address of another part of
// the same object, or an object that is in no server is refused.
#pragma once

#include "orlix/c_api/support/HandleCheck.h"
#include "orlix/common/NameServer.h"

#include <cstdint>

namespace Orx {
namespace CApi {

// The T part at address handle, or null (see above).
//
// A client calls with the same handle again and again: each thread keeps its
// last answer per kind for as long as no name-served part is destroyed, so
// the steady case costs one comparison.
template <class T> T* servedPart(long long handle, const CNameServer<T*>& server)
{
    struct CLastAnswer
    {
        long long handle = 0;
        T* part = nullptr;
        std::uint64_t departures = 0;
    };
    thread_local CLastAnswer last;
    const std::uint64_t departures = INameServedObject::departures();
    if (last.part != nullptr && last.handle == handle && last.departures == departures)
        return last.part;

    T* part = nameServedObject<T>(handle);
    // The cast may have found the object through another of its parts.
    if (part == nullptr || static_cast<const void*>(part) != addressOfHandle(handle)
        || !server.holds(part))
        return nullptr;
    last = CLastAnswer{handle, part, departures};
    return part;
}

} // namespace CApi
} // namespace Orx
