// What the controller, analog I/O and digital I/O C APIs share: their result
// codes, the check of a client's channel handle, and the calls that most of
// their functions are made of (count, handle by index, look-up by name,
// device look-up, name copy, software scaling).
//
// Everything here is silent: only the call frame sets the last-error string,
// so a refused argument, a name not found or a scaling that is not linear
// leaves the text of an earlier failure. The one record written is the
// ERROR record of an index out of range.
#pragma once

#include "orlix/c_api/Orlix_C_Types.h"
#include "orlix/c_api/support/HandleValue.h"
#include "orlix/c_api/support/SourceLocation.h"
#include "orlix/common/NameServer.h"
#include "zub/ErrorCodes.h"

#include <cstdint>
#include <string>

namespace Orx {

class IDeviceInterface;
class IIoChannelInterface;
class IScalable;

namespace IoApi {

using CApi::CSourceLocation;

constexpr long NO_SUCH_DEVICE = -ZUB_ERR_ENOENT;
constexpr long NO_SUCH_CHANNEL = -ZUB_ERR_ENODEV;
constexpr long INVALID_ARGUMENT = -ZUB_ERR_EINVAL;
constexpr long NOT_SUPPORTED = -ZUB_ERR_ENOTSUP;
constexpr long INDEX_OUT_OF_RANGE = -ZUB_ERR_PARAM_RANGE;

using CApi::handleOf;

// The object of a client's handle when server holds it, else null: 0, a
// handle kept past OXB_Close, a handle of another kind and any other number
// are refused before they are followed.
//
// A client calls with the same handle again and again: each thread keeps its
// last answer per kind for as long as no name-served part is destroyed (a
// channel leaves its server only by being destroyed), so the steady case
// costs one comparison.
template <class T> T* servedObject(dev_hdl handle, const CNameServer<T*>& server)
{
    struct CLastAnswer
    {
        dev_hdl handle = 0;
        std::uint64_t departures = 0;
    };
    thread_local CLastAnswer last;
    T* object = static_cast<T*>(const_cast<void*>(CApi::addressOfHandle(handle)));
    if (object == nullptr)
        return nullptr;
    const std::uint64_t departures = INameServedObject::departures();
    if (last.handle == handle && last.departures == departures)
        return object;
    if (!server.holds(object))
        return nullptr;
    last = CLastAnswer{handle, departures};
    return object;
}

template <class T> long countOf(const CNameServer<T*>& server)
{
    return static_cast<long>(server.count());
}

// The ERROR record "<text><index> (max. index: <count>)" with the location
// of the exported function.
long refuseIndex(const CSourceLocation& where, const char* text, unsigned index,
                 std::uint64_t count) noexcept;

// *channel = 0, then the object at position index of the name order; an
// index at or beyond the count is refused with refuseIndex.
template <class T>
long handleByIndex(const CNameServer<T*>& server, std::uint8_t index, dev_hdl* channel,
                   const CSourceLocation& where, const char* text)
{
    if (channel == nullptr)
        return INVALID_ARGUMENT;
    *channel = 0;
    const std::uint64_t count = server.count();
    // Null past the end, also when an object left after the count.
    T* object = server.objectAt(index);
    if (object == nullptr)
        return refuseIndex(where, text, index, count);
    *channel = handleOf(object);
    return 0;
}

// *channel = 0, then the object registered under exactly name, or notFound.
template <class T>
long lookupByName(const CNameServer<T*>& server, const char* name, dev_hdl* channel,
                  long notFound = NO_SUCH_CHANNEL)
{
    if (name == nullptr || channel == nullptr)
        return INVALID_ARGUMENT;
    *channel = 0;
    T* object = server.find(name);
    if (object == nullptr)
        return notFound;
    *channel = handleOf(object);
    return 0;
}

// The device behind the I/O interface registered under name in server, or
// null when there is none.
template <class T> IDeviceInterface* deviceNamed(const CNameServer<T*>& server, const char* name)
{
    T* interface = server.find(name);
    return interface == nullptr ? nullptr : interface->device();
}

// *device = the device, or 0 and -2 when there is none.
long answerDevice(IDeviceInterface* device, dev_hdl* out);

// The calls below take the channel of a checked handle and refuse null (a
// handle that was refused) with -22.

// Name copy by strncpy's rule; a null buffer with a size above 0, or a
// negative size, is refused and nothing is written.
long copyName(const IIoChannelInterface* channel, char* buffer, std::int32_t size);

// Factor and offset of the current scaling, when it is a linear one (-95
// otherwise, outputs untouched); both are read and set as one pair.
long getScaling(const IScalable* channel, double* factor, double* offset);
long setScaling(IScalable* channel, double factor, double offset);
// Switches the current scaling, whatever its kind.
long setScalingOn(IScalable* channel, std::int32_t on);

} // namespace IoApi
} // namespace Orx
