// Stand-in VCI 3 library over the virtual CAN network; every function first
// plays a result a test forced for it.
#include "platform/can/vci3/vcinpl.h"

#include "platform/can/net/VirtualCanNet.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

// Emulates the VCI 3 interface with heap objects whose addresses serve as handles and are kept in
// a set of live handles. An enumerator or search yields an object id, vciDeviceOpen turns it into
// a device, and the device carries at most one control and one channel. The channel owns the
// network port and moves frames; the control holds the start state and filter, which are applied
// when a message is read. A channel must be opened, initialised and activated, in that order,
// before it carries messages.
#define VCI3_API extern "C" __attribute__((visibility("default")))

namespace {

struct Device;

// next is the list position to return next; generation is the list state last reported to the
// caller.
struct Enumerator
{
    int next = 0;
    uint32_t generation = 0;
};

// Until a filter is set acceptAll lets everything through, and entries in codes have no effect
// while it is true.
struct Control
{
    Device* device = nullptr;
    bool started = false;
    bool acceptAll = true;
    std::set<uint32_t> codes; // identifier * 2 + remote bit
};

// port is 0 until canChannelInitialize succeeds. Initialising and reading go through device, so
// the device has to stay open meanwhile.
struct Channel
{
    Device* device = nullptr;
    int port = 0;
    bool activated = false;
};

// The identity is a copy taken at opening, so vciDeviceGetInfo needs no further network lookup.
// control and channel are back links that their own close calls clear.
struct Device
{
    int64_t objectId = 0;
    vcan_identity identity = {};
    Control* control = nullptr;
    Channel* channel = nullptr;
};

// Live handles: anything else passed in is refused, never dereferenced.
std::mutex g_mutex;
std::set<void*> g_handles;
// Object ids of open devices; it makes a second open of the same interface fail.
std::set<int64_t> g_openDevices;

// Checks membership before any cast is used. The set holds addresses without types, so T has to be
// the type the handle was opened as. The lock is not recursive: do not call this, remember or
// forget with g_mutex held.
template <class T>
T* live(VCI3_HANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_handles.count(handle) ? static_cast<T*>(handle) : nullptr;
}

void remember(void* handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.insert(handle);
}

// True for just one caller per handle, which is the one that may then delete the object.
bool forget(void* handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_handles.erase(handle) != 0;
}

bool forced(const char* function, VCI3_RESULT& result)
{
    int64_t value = 0;
    if (!vcanTakeForcedResult(function, &value))
        return false;
    result = static_cast<VCI3_RESULT>(value);
    return true;
}

// Placed ahead of all checks, so a forced result leaves outputs, handles and devices untouched.
#define FORCED(name)                                                                                             \
    do {                                                                                                         \
        VCI3_RESULT forcedResult;                                                                                \
        if (forced(name, forcedResult))                                                                          \
            return forcedResult;                                                                                 \
    } while (0)

void fillInfo(VCI3_DEVICEINFO* info, int64_t objectId, const vcan_identity& identity)
{
    std::memset(info, 0, sizeof *info);
    info->vciObjectId = objectId;
    info->driverMajor = 3;
    info->driverMinor = 5;
    info->driverRelease = 4;
    info->driverBuild = 4711;
    info->hardwareMajor = 1;
    info->hardwareMinor = 2;
    info->hardwareBranch = 0;
    info->hardwareBuild = static_cast<uint16_t>(identity.number);
    // The full field width is used, so an id that fills it has no terminating zero; the
    // description below always keeps one.
    std::strncpy(info->uniqueHardwareId, identity.hwid, sizeof info->uniqueHardwareId);
    std::strncpy(info->description, identity.description, sizeof info->description - 1);
}

// Without a control, and for extended frames, nothing is filtered. Otherwise the code is looked
// up: identifier 0x123 is 0x246 as a data frame and 0x247 as a remote frame.
bool passes(const Control* control, const vcan_frame& frame)
{
    if (control == nullptr || control->acceptAll || frame.extended)
        return true;
    return control->codes.count(frame.id * 2 + (frame.remote ? 1 : 0)) != 0;
}

// The filter list changes only while the controller is stopped.
VCI3_RESULT editFilterList(VCI3_HANDLE control, uint8_t extended, uint32_t code, bool add)
{
    Control* c = live<Control>(control);
    if (c == nullptr)
        return VCI3_E_INVALIDARG;
    if (c->started)
        return VCI3_E_BUSY;
    // Extended frames are never filtered, so their codes are accepted and not stored.
    if (extended)
        return VCI3_OK;
    // Adding a code twice or removing an absent one changes nothing and still succeeds.
    if (add)
        c->codes.insert(code);
    else
        c->codes.erase(code);
    return VCI3_OK;
}

} // namespace

VCI3_API VCI3_RESULT vciEnumDeviceOpen(VCI3_HANDLE* enumerator)
{
    FORCED("vciEnumDeviceOpen");
    if (enumerator == nullptr)
        return VCI3_E_INVALIDARG;
    Enumerator* e = new Enumerator;
    // Records the list state at opening, so vciEnumDeviceWaitEvent reports only changes made after
    // it.
    e->generation = vcanListGeneration();
    remember(e);
    *enumerator = e;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT vciEnumDeviceNext(VCI3_HANDLE enumerator, VCI3_DEVICEINFO* info)
{
    FORCED("vciEnumDeviceNext");
    Enumerator* e = live<Enumerator>(enumerator);
    if (e == nullptr || info == nullptr)
        return VCI3_E_INVALIDARG;
    vcan_identity identity;
    int64_t objectId = 0;
    // At the end of the list next stays where it is, so a later call tries the same position
    // again.
    if (vcanInterfaceAt(VCAN_KIND_VCI3, e->next, &identity, &objectId) != VCAN_OK)
        return VCI3_E_NO_MORE_ITEMS;
    ++e->next;
    fillInfo(info, objectId, identity);
    return VCI3_OK;
}

VCI3_API VCI3_RESULT vciEnumDeviceWaitEvent(VCI3_HANDLE enumerator, uint32_t timeoutMs)
{
    FORCED("vciEnumDeviceWaitEvent");
    Enumerator* e = live<Enumerator>(enumerator);
    if (e == nullptr)
        return VCI3_E_INVALIDARG;
    // The list is compared every millisecond until the deadline. A timeout of 0 still makes one
    // comparison, and several changes between two calls count as one event.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const uint32_t now = vcanListGeneration();
        if (now != e->generation) {
            e->generation = now;
            return VCI3_OK;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return VCI3_E_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

VCI3_API VCI3_RESULT vciEnumDeviceClose(VCI3_HANDLE enumerator)
{
    FORCED("vciEnumDeviceClose");
    // The handle leaves the live set before the object is deleted, so a second close is refused
    // instead of deleting twice.
    if (!forget(enumerator))
        return VCI3_E_INVALIDARG;
    delete static_cast<Enumerator*>(enumerator);
    return VCI3_OK;
}

VCI3_API VCI3_RESULT vciFindDeviceByHwid(const char* uniqueHardwareId, int64_t* objectId)
{
    FORCED("vciFindDeviceByHwid");
    if (uniqueHardwareId == nullptr || objectId == nullptr)
        return VCI3_E_INVALIDARG;
    // Exactly 16 bytes are read, so the caller must supply that many, and the 17th byte provides
    // the zero a full-width id lacks.
    char hwid[17] = {};
    std::memcpy(hwid, uniqueHardwareId, 16);
    return vcanFindInterface(hwid, objectId) == VCAN_OK ? VCI3_OK : VCI3_E_NOT_FOUND;
}

VCI3_API VCI3_RESULT vciDeviceGetInfo(VCI3_HANDLE device, VCI3_DEVICEINFO* info)
{
    FORCED("vciDeviceGetInfo");
    Device* d = live<Device>(device);
    if (d == nullptr || info == nullptr)
        return VCI3_E_INVALIDARG;
    fillInfo(info, d->objectId, d->identity);
    return VCI3_OK;
}

VCI3_API VCI3_RESULT vciSelectDeviceDlg(void*, int64_t* objectId)
{
    FORCED("vciSelectDeviceDlg");
    if (objectId == nullptr)
        return VCI3_E_INVALIDARG;
    const int answer = vcanDialogAnswer();
    // A negative answer is a cancelled dialog, while a position beyond the last interface is
    // reported as not found.
    if (answer < 0)
        return VCI3_E_CANCELLED;
    return vcanInterfaceAt(VCAN_KIND_VCI3, answer, nullptr, objectId) == VCAN_OK ? VCI3_OK : VCI3_E_NOT_FOUND;
}

VCI3_API VCI3_RESULT vciDeviceOpen(int64_t objectId, VCI3_HANDLE* device)
{
    FORCED("vciDeviceOpen");
    if (device == nullptr)
        return VCI3_E_INVALIDARG;
    vcan_identity identity;
    // The lookup covers interfaces of all kinds, so the kind is checked to keep VCI 2 and SYS TEC
    // ones out.
    if (vcanInterfaceById(objectId, &identity) != VCAN_OK || identity.kind != VCAN_KIND_VCI3)
        return VCI3_E_NOT_FOUND;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Test and reservation are one insert under the lock, so of two concurrent opens only one
        // succeeds. The block ends before remember, which takes the same mutex.
        if (!g_openDevices.insert(objectId).second)
            return VCI3_E_BUSY;
    }
    Device* d = new Device;
    d->objectId = objectId;
    d->identity = identity;
    remember(d);
    *device = d;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT vciDeviceClose(VCI3_HANDLE device)
{
    FORCED("vciDeviceClose");
    Device* d = live<Device>(device);
    // The second test matters when two threads close the same device: both may find it live, but
    // forget succeeds for one alone.
    if (d == nullptr || !forget(d))
        return VCI3_E_INVALIDARG;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Frees the object id for the next open; this must come before the delete, as the id is
        // read from d.
        g_openDevices.erase(d->objectId);
    }
    delete d;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canControlOpen(VCI3_HANDLE device, uint32_t, VCI3_HANDLE* control)
{
    FORCED("canControlOpen");
    Device* d = live<Device>(device);
    if (d == nullptr || control == nullptr)
        return VCI3_E_INVALIDARG;
    // One control per device; it has to be closed before another can be opened.
    if (d->control != nullptr)
        return VCI3_E_BUSY;
    d->control = new Control;
    d->control->device = d;
    remember(d->control);
    *control = d->control;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canControlInitialize(VCI3_HANDLE control, uint8_t, uint8_t, uint8_t)
{
    FORCED("canControlInitialize");
    return live<Control>(control) ? VCI3_OK : VCI3_E_INVALIDARG;
}

VCI3_API VCI3_RESULT canControlSetAccFilter(VCI3_HANDLE control, uint8_t extended, uint32_t code, uint32_t mask)
{
    FORCED("canControlSetAccFilter");
    Control* c = live<Control>(control);
    if (c == nullptr)
        return VCI3_E_INVALIDARG;
    if (!extended) {
        // Code 0 and mask 0 pass everything; 80000000h / FFFFFFFFh nothing but the list.
        c->acceptAll = mask == 0;
        // Emptying the list means a later nonzero mask starts with nothing allowed until codes are
        // added again.
        if (c->acceptAll)
            c->codes.clear();
        (void)code;
    }
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canControlStart(VCI3_HANDLE control, int start)
{
    FORCED("canControlStart");
    Control* c = live<Control>(control);
    if (c == nullptr)
        return VCI3_E_INVALIDARG;
    // Gates the filter list edits, which need a stopped control, and canChannelReadMessage, which
    // discards frames while it is stopped.
    c->started = start != 0;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canControlAddFilterIds(VCI3_HANDLE control, uint8_t extended, uint32_t code, uint32_t)
{
    FORCED("canControlAddFilterIds");
    return editFilterList(control, extended, code, true);
}

VCI3_API VCI3_RESULT canControlRemFilterIds(VCI3_HANDLE control, uint8_t extended, uint32_t code, uint32_t)
{
    FORCED("canControlRemFilterIds");
    return editFilterList(control, extended, code, false);
}

VCI3_API VCI3_RESULT canControlClose(VCI3_HANDLE control)
{
    FORCED("canControlClose");
    Control* c = live<Control>(control);
    if (c == nullptr || !forget(c))
        return VCI3_E_INVALIDARG;
    // The device may have been closed first. Looking its address up in the live set avoids writing
    // to a deleted object.
    if (live<Device>(c->device) != nullptr)
        c->device->control = nullptr;
    delete c;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canChannelOpen(VCI3_HANDLE device, uint32_t, int, VCI3_HANDLE* channel)
{
    FORCED("canChannelOpen");
    Device* d = live<Device>(device);
    if (d == nullptr || channel == nullptr)
        return VCI3_E_INVALIDARG;
    // One channel per device, matching the single port an interface offers.
    if (d->channel != nullptr)
        return VCI3_E_BUSY;
    d->channel = new Channel;
    d->channel->device = d;
    remember(d->channel);
    *channel = d->channel;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canChannelInitialize(VCI3_HANDLE channel, uint16_t rxSize, uint16_t, uint16_t txSize, uint16_t)
{
    FORCED("canChannelInitialize");
    Channel* c = live<Channel>(channel);
    if (c == nullptr || rxSize == 0)
        return VCI3_E_INVALIDARG;
    // Initialising again replaces the port. The old one is closed first, since it would otherwise
    // keep the interface in use and the open would fail.
    if (c->port != 0)
        vcanPortClose(c->port);
    c->port = 0;
    const int result = vcanPortOpen(c->device->objectId, rxSize, txSize, &c->port);
    if (result == VCAN_IN_USE)
        return VCI3_E_BUSY;
    return result == VCAN_OK ? VCI3_OK : VCI3_E_NOT_FOUND;
}

VCI3_API VCI3_RESULT canChannelActivate(VCI3_HANDLE channel, int enable)
{
    FORCED("canChannelActivate");
    Channel* c = live<Channel>(channel);
    if (c == nullptr)
        return VCI3_E_INVALIDARG;
    // Refused until a port exists, which fixes the order: initialise first, then activate.
    if (c->port == 0)
        return VCI3_E_NOT_INITIALIZED;
    c->activated = enable != 0;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canChannelClose(VCI3_HANDLE channel)
{
    FORCED("canChannelClose");
    Channel* c = live<Channel>(channel);
    if (c == nullptr || !forget(c))
        return VCI3_E_INVALIDARG;
    // The port belongs to the channel and is closed with it, which lets the interface be opened
    // again.
    if (c->port != 0)
        vcanPortClose(c->port);
    if (live<Device>(c->device) != nullptr)
        c->device->channel = nullptr;
    delete c;
    return VCI3_OK;
}

VCI3_API VCI3_RESULT canChannelSendMessage(VCI3_HANDLE channel, uint32_t timeoutMs, const VCI3_CANMSG* message)
{
    FORCED("canChannelSendMessage");
    Channel* c = live<Channel>(channel);
    if (c == nullptr || message == nullptr)
        return VCI3_E_INVALIDARG;
    if (c->port == 0 || !c->activated)
        return VCI3_E_NOT_INITIALIZED;
    vcan_frame frame = {};
    frame.id = message->id & 0x1FFFFFFFu;
    // The low four bits can hold up to 15, but a frame carries at most 8 bytes. Flags of 0x8F
    // therefore give an extended frame of length 8.
    frame.len = message->flags & 0x0F;
    if (frame.len > 8)
        frame.len = 8;
    frame.remote = (message->flags & 0x40) ? 1 : 0;
    frame.extended = (message->flags & 0x80) ? 1 : 0;
    std::memcpy(frame.data, message->data, 8);
    // Waits up to timeoutMs for room; if the buffer is still full, the caller gets
    // VCI3_E_TXQUEUE_FULL.
    switch (vcanPortSend(c->port, &frame, timeoutMs)) {
    case VCAN_OK:
        return VCI3_OK;
    case VCAN_FULL:
        return VCI3_E_TXQUEUE_FULL;
    default:
        return VCI3_E_NOT_FOUND;
    }
}

VCI3_API VCI3_RESULT canChannelReadMessage(VCI3_HANDLE channel, uint32_t timeoutMs, VCI3_CANMSG* message)
{
    FORCED("canChannelReadMessage");
    Channel* c = live<Channel>(channel);
    if (c == nullptr || message == nullptr)
        return VCI3_E_INVALIDARG;
    if (c->port == 0 || !c->activated)
        return VCI3_E_NOT_INITIALIZED;
    // One deadline covers the whole call, so discarded frames do not restart the wait: with 50 ms
    // allowed and a rejected frame after 20, about 30 remain.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        vcan_frame frame;
        // Once the time is up the wait is 0 and not negative, so frames already queued are still
        // taken. A timeout of 0 is thus a plain poll.
        if (vcanPortReceive(c->port, &frame, left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0, nullptr) !=
            VCAN_OK)
            return VCI3_E_TIMEOUT;
        Control* control = c->device->control;
        // A channel whose device has no open control reads everything; with a stopped one the
        // frame is consumed and lost, not kept for a later start.
        if (control != nullptr && !control->started)
            continue; // a stopped controller takes nothing off the line
        if (!passes(control, frame))
            continue;
        std::memset(message, 0, sizeof *message);
        message->id = frame.id;
        message->type = 0;
        // Reverses the packing in canChannelSendMessage: a remote extended frame of length 2 gives
        // 0xC2.
        message->flags = static_cast<uint8_t>(frame.len | (frame.remote ? 0x40 : 0) | (frame.extended ? 0x80 : 0));
        message->accept = 1;
        std::memcpy(message->data, frame.data, 8);
        return VCI3_OK;
    }
}

#ifndef VCI3_STANDIN_WITHOUT_STATUS
VCI3_API VCI3_RESULT canChannelGetStatus(VCI3_HANDLE channel, VCI3_CHANSTATUS* status)
{
    FORCED("canChannelGetStatus");
    Channel* c = live<Channel>(channel);
    if (c == nullptr || status == nullptr)
        return VCI3_E_INVALIDARG;
    std::memset(status, 0, sizeof *status);
    uint32_t line = 0;
    if (c->port == 0 || vcanPortStatus(c->port, &line, nullptr) != VCAN_OK)
        return VCI3_E_NOT_INITIALIZED;
    status->lineStatus = line;
    status->activated = c->activated ? 1 : 0;
    // Compared with 1 because the call can also return a negative error, which must not show as an
    // overrun. Asking does not clear the flag; reading a frame does.
    status->rxOverrun = vcanPortOverrun(c->port) == 1 ? 1 : 0;
    return VCI3_OK;
}
#endif
