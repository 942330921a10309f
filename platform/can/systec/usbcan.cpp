// Stand-in USB-CANmodul library over the virtual CAN network. Each module
// runs a receive thread that moves frames from its network port into the
// module's buffer and calls the receive callback outside every lock.
#include "platform/can/systec/usbcan.h"

#include "platform/can/net/VirtualCanNet.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Emulates USB-CANmodul boards by giving each opened module a slot in a table, whose index is the
// handle callers pass back. UcanInitHardwareEx claims an interface and a slot, UcanInitCanEx2 then
// opens the network port and starts the receive thread, and the two deinit calls undo those steps.
// Received frames travel from the port through the thread into the module's own buffer, where
// UcanReadCanMsg takes them; written frames go straight to the port.
#define UCAN_API extern "C" __attribute__((visibility("default")))

namespace {

// Owned by the table slot at its handle. port is 0 until UcanInitCanEx2 succeeds and again after
// UcanDeinitCan; the read, write and status calls use that to tell whether the channel is
// initialised.
struct Module
{
    UCANHANDLE handle = 0;
    int64_t objectId = 0;
    vcan_identity identity = {};
    UCAN_CALLBACK callback = nullptr;
    void* argument = nullptr;
    int port = 0;
    uint32_t capacity = 4096;
    std::mutex mutex; // guards rx and overrun
    std::deque<vcan_frame> rx;
    bool overrun = false;
    std::atomic<bool> running{false};
    std::thread receiver;

    // Each wait is limited to 10 ms, so the loop soon sees that running was cleared and
    // stopReceiving does not block for long.
    void receive()
    {
        while (running) {
            vcan_frame frame;
            if (vcanPortReceive(port, &frame, 10, nullptr) != VCAN_OK)
                continue;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A full buffer drops the newest frame and keeps the older ones. With capacity 2
                // and three unread frames, the third is lost, no callback is made for it, and the
                // next read reports the loss.
                if (rx.size() >= capacity) {
                    overrun = true;
                    continue;
                }
                rx.push_back(frame);
            }
            // The buffer lock is released by now, so the callback may call UcanReadCanMsg, which
            // takes the same non-recursive mutex.
            if (callback)
                callback(handle, UCAN_EVENT_RECEIVE, 0, argument);
        }
    }
    // May be called when no thread was started, since joinable is false then. It has to run on a
    // thread other than the receiver, because a thread cannot join itself.
    void stopReceiving()
    {
        running = false;
        if (receiver.joinable())
            receiver.join();
    }
};

std::mutex g_mutex; // guards the module table
std::unique_ptr<Module> g_modules[255];

// Returns a borrowed pointer, or null for an empty slot or handle 255; the table keeps ownership
// and the lock covers the lookup alone.
Module* module(UCANHANDLE handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return handle < 255 ? g_modules[handle].get() : nullptr;
}

bool forced(const char* function, UCANRET& result)
{
    int64_t value = 0;
    if (!vcanTakeForcedResult(function, &value))
        return false;
    // Only the low byte survives: a forced 0x105 comes back as 05h.
    result = static_cast<UCANRET>(value);
    return true;
}

// Returns from the function that uses it, so it stands first there: a forced call checks no
// argument and changes no module.
#define FORCED(name)                                                                                             \
    do {                                                                                                         \
        UCANRET forcedResult;                                                                                    \
        if (forced(name, forcedResult))                                                                          \
            return forcedResult;                                                                                 \
    } while (0)

} // namespace

UCAN_API UCANRET UcanInitHardwareEx(UCANHANDLE* handle, uint8_t deviceNumber, UCAN_CALLBACK callback, void* argument)
{
    FORCED("UcanInitHardwareEx");
    if (handle == nullptr)
        return UCAN_ERR_ILLPARAM;
    // Held over the whole search, so that finding an unused interface and taking a slot for it are
    // one step for concurrent callers.
    std::lock_guard<std::mutex> lock(g_mutex);
    bool sawBusy = false;
    for (int index = 0;; ++index) {
        vcan_identity identity;
        int64_t objectId = 0;
        if (vcanInterfaceAt(VCAN_KIND_SYSTEC, index, &identity, &objectId) != VCAN_OK)
            return sawBusy ? UCAN_ERR_HWINUSE : UCAN_ERR_ILLHW;
        if (deviceNumber != UCAN_ANY_MODULE && identity.number != deviceNumber)
            continue;
        bool inUse = false;
        for (auto& m : g_modules)
            inUse = inUse || (m && m->objectId == objectId);
        if (inUse) {
            // Remembered so that the end of the list can tell "all matches taken" (HWINUSE) from
            // "no match" (ILLHW). With UCAN_ANY_MODULE the search simply moves on to the next
            // module.
            sawBusy = true;
            continue;
        }
        for (UCANHANDLE h = 0; h < 255; ++h) {
            if (g_modules[h])
                continue;
            g_modules[h].reset(new Module);
            g_modules[h]->handle = h;
            g_modules[h]->objectId = objectId;
            g_modules[h]->identity = identity;
            g_modules[h]->callback = callback;
            g_modules[h]->argument = argument;
            *handle = h;
            return UCAN_SUCCESSFUL;
        }
        return UCAN_ERR_ILLHW;
    }
}

UCAN_API UCANRET UcanInitCanEx2(UCANHANDLE handle, uint8_t, const UCAN_INITPARAM* parameters)
{
    FORCED("UcanInitCanEx2");
    Module* m = module(handle);
    if (m == nullptr)
        return UCAN_ERR_ILLHANDLE;
    if (parameters == nullptr || parameters->size != sizeof(UCAN_INITPARAM))
        return UCAN_ERR_ILLPARAM;
    if (m->port != 0)
        return 0x49; // already initialised
    // The same capacity sizes the port's receive queue and the module's buffer; an entry count of
    // 0 selects 4096.
    m->capacity = parameters->rxBufferEntries ? parameters->rxBufferEntries : 4096;
    const int result = vcanPortOpen(m->objectId, m->capacity, parameters->txBufferEntries, &m->port);
    if (result != VCAN_OK) {
        m->port = 0;
        return result == VCAN_IN_USE ? UCAN_ERR_HWINUSE : UCAN_ERR_ILLHW;
    }
    // The port must be open and running must be set before the thread starts, since the loop uses
    // the port at once and ends as soon as running is false.
    m->running = true;
    m->receiver = std::thread([m] { m->receive(); });
    return UCAN_SUCCESSFUL;
}

UCAN_API UCANRET UcanDeinitCan(UCANHANDLE handle)
{
    FORCED("UcanDeinitCan");
    Module* m = module(handle);
    if (m == nullptr)
        return UCAN_ERR_ILLHANDLE;
    // The thread is joined before the port is closed, so it never receives on a closed port.
    m->stopReceiving();
    if (m->port != 0)
        vcanPortClose(m->port);
    m->port = 0;
    return UCAN_SUCCESSFUL;
}

UCAN_API UCANRET UcanDeinitHardware(UCANHANDLE handle)
{
    FORCED("UcanDeinitHardware");
    std::unique_ptr<Module> gone;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (handle >= 255 || !g_modules[handle])
            return UCAN_ERR_ILLHANDLE;
        // Taken out of the table under the lock but stopped after it is released: a callback still
        // running may need g_mutex for its own handle lookup, and joining while holding it would
        // deadlock.
        gone = std::move(g_modules[handle]);
    }
    gone->stopReceiving();
    if (gone->port != 0)
        vcanPortClose(gone->port);
    return UCAN_SUCCESSFUL;
}

UCAN_API UCANRET UcanReadCanMsg(UCANHANDLE handle, UCAN_MSG* message)
{
    FORCED("UcanReadCanMsg");
    Module* m = module(handle);
    if (m == nullptr)
        return UCAN_ERR_ILLHANDLE;
    if (message == nullptr)
        return UCAN_ERR_ILLPARAM;
    if (m->port == 0)
        return UCAN_ERR_CANNOTINIT;
    std::lock_guard<std::mutex> lock(m->mutex);
    if (m->rx.empty())
        return UCAN_WARN_NODATA;
    const vcan_frame frame = m->rx.front();
    m->rx.pop_front();
    std::memset(message, 0, sizeof *message);
    message->id = frame.id;
    message->frameFormat = static_cast<uint8_t>((frame.remote ? 0x40 : 0) | (frame.extended ? 0x80 : 0));
    message->len = frame.len;
    std::memcpy(message->data, frame.data, 8);
    // The warning comes with a valid frame already copied into message, so callers must not treat
    // this result as a failed read.
    if (m->overrun) {
        m->overrun = false;
        return UCAN_WARN_DLL_RXOVERRUN;
    }
    return UCAN_SUCCESSFUL;
}

UCAN_API UCANRET UcanWriteCanMsg(UCANHANDLE handle, const UCAN_MSG* message)
{
    FORCED("UcanWriteCanMsg");
    Module* m = module(handle);
    if (m == nullptr)
        return UCAN_ERR_ILLHANDLE;
    if (message == nullptr || message->len > 8)
        return UCAN_ERR_ILLPARAM;
    if (m->port == 0)
        return UCAN_ERR_CANNOTINIT;
    vcan_frame frame = {};
    frame.id = message->id & 0x1FFFFFFFu;
    frame.remote = (message->frameFormat & 0x40) ? 1 : 0;
    frame.extended = (message->frameFormat & 0x80) ? 1 : 0;
    frame.len = message->len;
    std::memcpy(frame.data, message->data, 8);
    // A wait of 0 makes a full transmit buffer an immediate TXFULL instead of blocking the caller.
    switch (vcanPortSend(m->port, &frame, 0)) {
    case VCAN_OK:
        return UCAN_SUCCESSFUL;
    case VCAN_FULL:
        return UCAN_ERR_DLL_TXFULL;
    default:
        return UCAN_ERR_ILLHW;
    }
}

UCAN_API UCANRET UcanGetStatus(UCANHANDLE handle, UCAN_STATUS* status)
{
    FORCED("UcanGetStatus");
    Module* m = module(handle);
    if (m == nullptr)
        return UCAN_ERR_ILLHANDLE;
    if (status == nullptr)
        return UCAN_ERR_ILLPARAM;
    uint32_t word = 0;
    if (m->port == 0 || vcanPortStatus(m->port, &word, nullptr) != VCAN_OK)
        return UCAN_ERR_CANNOTINIT;
    status->canStatus = static_cast<uint16_t>(word);
    status->usbStatus = 0;
    return UCAN_SUCCESSFUL;
}

UCAN_API UCANRET UcanResetCan(UCANHANDLE handle)
{
    FORCED("UcanResetCan");
    // Only the handle is checked; buffered frames and the open port stay as they are.
    return module(handle) ? UCAN_SUCCESSFUL : UCAN_ERR_ILLHANDLE;
}

UCAN_API UCANRET UcanSetBaudrateEx(UCANHANDLE handle, uint8_t, uint8_t, uint8_t, uint32_t)
{
    FORCED("UcanSetBaudrateEx");
    return module(handle) ? UCAN_SUCCESSFUL : UCAN_ERR_ILLHANDLE;
}

UCAN_API UCANRET UcanGetHardwareInfoEx2(UCANHANDLE handle, UCAN_HWINFO* info, void*, void*)
{
    FORCED("UcanGetHardwareInfoEx2");
    Module* m = module(handle);
    if (m == nullptr)
        return UCAN_ERR_ILLHANDLE;
    if (info == nullptr)
        return UCAN_ERR_ILLPARAM;
    std::memset(info, 0, sizeof *info);
    info->size = sizeof *info;
    info->handle = handle;
    // Cut to 8 bits, the width of the number UcanInitHardwareEx searches by.
    info->deviceNumber = static_cast<uint8_t>(m->identity.number);
    info->serialNumber = m->identity.serial;
    info->firmwareVersion = 0x00110503;
    info->productCode = m->identity.type;
    return UCAN_SUCCESSFUL;
}

UCAN_API uint32_t UcanGetFwVersion(UCANHANDLE handle)
{
    // A bad handle gives 0, as this call has no error code. The version must stay equal to the one
    // in UcanGetHardwareInfoEx2.
    return module(handle) ? 0x00110503u : 0u;
}
