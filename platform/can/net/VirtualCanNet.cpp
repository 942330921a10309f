/*
 * Simulates CAN interfaces and the ports opened on them inside one process. A frame sent on a port
 * is copied into the receive queues of the other live ports and into a capture queue, while test
 * controls can unplug interfaces, switch them bus-off, inject frames and queue results to be
 * forced. All state sits in one shared network under one mutex, and blocking calls wait on its
 * condition variable and look their port up again when they wake. An interface has to be added
 * before a port can be opened by its object id, and that port number then serves sending,
 * receiving and status.
 */
#include "platform/can/net/VirtualCanNet.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Unplugging only clears present; the entry stays, with its bus-off flag and status word, until
// vcanReset. The link to a port is held on both sides, here by number and in the port by hwid.
struct Interface
{
    vcan_identity identity;
    int64_t objectId;
    bool present = true;
    bool busOff = false;
    uint32_t status = 0;
    int port = 0; // open port, 0 for none
};

struct Port
{
    std::string hwid;
    uint32_t rxCapacity;
    uint32_t txCapacity;
    std::deque<vcan_frame> rx;
    std::size_t txPending = 0; // frames stuck while the line is off
    bool overrun = false;
};

struct Network
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Interface> interfaces;
    std::map<int, Port> ports;
    std::map<std::string, std::deque<int64_t>> forced;
    std::deque<vcan_frame> captured;
    int64_t nextObjectId = 1;
    int nextPort = 1;
    int dialogAnswer = 0;
    uint32_t generation = 0;
    vcan_send_hook hook = nullptr;
    void* hookContext = nullptr;

    // Also finds unplugged interfaces, so callers check present where it matters. The pointer is
    // good only while the mutex is held, as adding an interface may move the vector's elements.
    Interface* find(const char* hwid)
    {
        if (hwid == nullptr)
            return nullptr;
        for (Interface& i : interfaces)
            if (std::strncmp(i.identity.hwid, hwid, sizeof i.identity.hwid) == 0)
                return &i;
        return nullptr;
    }
    Interface* byId(int64_t objectId)
    {
        for (Interface& i : interfaces)
            if (i.objectId == objectId && i.present)
                return &i;
        return nullptr;
    }
    // The interface of a live port; null when the port is unknown or its
    // interface was unplugged.
    Interface* live(int port, Port** p)
    {
        auto it = ports.find(port);
        if (it == ports.end())
            return nullptr;
        Interface* i = find(it->second.hwid.c_str());
        if (i == nullptr || !i->present || i->port != port)
            return nullptr;
        *p = &it->second;
        return i;
    }
    // The caller holds the mutex. A sender does not receive its own frame; fromPort 0 excludes
    // nobody, because port numbers start at 1.
    void deliver(const vcan_frame& frame, int fromPort)
    {
        for (auto& entry : ports) {
            if (entry.first == fromPort)
                continue;
            Port* p = nullptr;
            Interface* i = live(entry.first, &p);
            if (i == nullptr || i->busOff)
                continue;
            // A full queue keeps its old frames and loses the new one: with rxCapacity 2, the
            // third unread frame is dropped and only the overrun flag tells of it.
            if (p->rx.size() >= p->rxCapacity) {
                p->overrun = true;
                continue;
            }
            p->rx.push_back(frame);
        }
        changed.notify_all();
    }
};

Network& net()
{
    // Never deleted, so threads still calling in while the process exits find a live mutex.
    static Network* n = new Network;
    return *n;
}

// Releases the mutex while it waits and holds it again on return. The result is the predicate's
// last value; a waitMs of 0 just tests it.
template <class Pred>
bool waitFor(std::unique_lock<std::mutex>& lock, uint32_t waitMs, Pred pred)
{
    return net().changed.wait_for(lock, std::chrono::milliseconds(waitMs), pred);
}

} // namespace

extern "C" {

// The object id and port counters carry on, so a number from before the reset cannot match a later
// interface or port. Blocked senders and receivers wake and find their port gone.
void vcanReset(void)
{
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.interfaces.clear();
    n.ports.clear();
    n.forced.clear();
    n.captured.clear();
    n.dialogAnswer = 0;
    n.hook = nullptr;
    n.hookContext = nullptr;
    ++n.generation;
    n.changed.notify_all();
}

int64_t vcanAddInterface(const vcan_identity* identity)
{
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    // An unplugged interface still occupies its hwid, so adding it again is refused;
    // vcanReplugInterface brings it back.
    if (identity == nullptr || identity->hwid[0] == '\0' || n.find(identity->hwid) != nullptr)
        return VCAN_PARAM;
    Interface i;
    i.identity = *identity;
    i.identity.hwid[sizeof i.identity.hwid - 1] = '\0';
    i.identity.description[sizeof i.identity.description - 1] = '\0';
    i.objectId = n.nextObjectId++;
    n.interfaces.push_back(i);
    ++n.generation;
    return i.objectId;
}

// The port entry survives the unplugging, which lets vcanPortReceive tell missing hardware from an
// unknown port.
int vcanRemoveInterface(const char* hwid)
{
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    Interface* i = n.find(hwid);
    if (i == nullptr || !i->present)
        return VCAN_NOT_FOUND;
    i->present = false;
    ++n.generation;
    n.changed.notify_all();
    return VCAN_OK;
}

// The interface returns under a new object id, so ids remembered from before the unplugging no
// longer resolve and the port must be opened anew.
int64_t vcanReplugInterface(const char* hwid)
{
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    Interface* i = n.find(hwid);
    if (i == nullptr || i->present)
        return VCAN_NOT_FOUND;
    // The old port died with the unplugged hardware.
    if (i->port != 0)
        n.ports.erase(i->port);
    i->port = 0;
    i->present = true;
    i->objectId = n.nextObjectId++;
    ++n.generation;
    return i->objectId;
}

void vcanSetDialogAnswer(int index)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    net().dialogAnswer = index;
}

int vcanDialogAnswer(void)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    return net().dialogAnswer;
}

// Results queue up per function name and are taken in order: forcing -5 twice and then 0 once
// yields -5, -5, 0, after which nothing is forced. A count of 0 or less adds nothing.
void vcanForceResult(const char* function, int64_t result, int count)
{
    if (function == nullptr)
        return;
    std::lock_guard<std::mutex> lock(net().mutex);
    for (int k = 0; k < count; ++k)
        net().forced[function].push_back(result);
}

int vcanTakeForcedResult(const char* function, int64_t* result)
{
    if (function == nullptr || result == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(net().mutex);
    auto it = net().forced.find(function);
    if (it == net().forced.end() || it->second.empty())
        return 0;
    *result = it->second.front();
    it->second.pop_front();
    return 1;
}

// Ending bus-off empties the transmit count; the stuck frames were only counted, so they are
// neither delivered nor captured.
int vcanSetBusOff(const char* hwid, int busOff)
{
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    Interface* i = n.find(hwid);
    if (i == nullptr)
        return VCAN_NOT_FOUND;
    i->busOff = busOff != 0;
    if (!i->busOff) {
        auto it = n.ports.find(i->port);
        if (it != n.ports.end())
            it->second.txPending = 0;
    }
    n.changed.notify_all();
    return VCAN_OK;
}

int vcanSetStatusWord(const char* hwid, uint32_t status)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    Interface* i = net().find(hwid);
    if (i == nullptr)
        return VCAN_NOT_FOUND;
    i->status = status;
    return VCAN_OK;
}

// Injected frames reach the ports but not the capture queue or the send hook. The result is
// VCAN_OK even when no port took the frame.
int vcanInject(const vcan_frame* frame)
{
    if (frame == nullptr || frame->len > 8)
        return VCAN_PARAM;
    std::lock_guard<std::mutex> lock(net().mutex);
    net().deliver(*frame, 0);
    return VCAN_OK;
}

int vcanCapture(vcan_frame* frame, uint32_t waitMs)
{
    if (frame == nullptr)
        return VCAN_PARAM;
    std::unique_lock<std::mutex> lock(net().mutex);
    if (!waitFor(lock, waitMs, [] { return !net().captured.empty(); }))
        return VCAN_TIMEOUT;
    *frame = net().captured.front();
    net().captured.pop_front();
    return VCAN_OK;
}

void vcanClearCapture(void)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    net().captured.clear();
}

// The hook runs in the sending thread after the mutex is released, so it may call these functions
// itself. A send under way may still use the previous hook and context after this returns.
void vcanSetSendHook(vcan_send_hook hook, void* context)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    net().hook = hook;
    net().hookContext = context;
}

int vcanInterfaceAt(int kind, int index, vcan_identity* identity, int64_t* objectId)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    int seen = 0;
    for (const Interface& i : net().interfaces) {
        if (i.identity.kind != kind || !i.present)
            continue;
        // Only present interfaces of the kind are counted: with three of a kind and the second
        // unplugged, index 1 gives the third.
        if (seen++ == index) {
            if (identity)
                *identity = i.identity;
            if (objectId)
                *objectId = i.objectId;
            return VCAN_OK;
        }
    }
    return VCAN_NOT_FOUND;
}

int vcanFindInterface(const char* hwid, int64_t* objectId)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    Interface* i = net().find(hwid);
    if (i == nullptr || !i->present)
        return VCAN_NOT_FOUND;
    if (objectId)
        *objectId = i->objectId;
    return VCAN_OK;
}

int vcanInterfaceById(int64_t objectId, vcan_identity* identity)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    Interface* i = net().byId(objectId);
    if (i == nullptr)
        return VCAN_NOT_FOUND;
    if (identity)
        *identity = i->identity;
    return VCAN_OK;
}

// Rises with each add, unplug, replug and reset, so comparing two values shows whether the list
// changed.
uint32_t vcanListGeneration(void)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    return net().generation;
}

int vcanPortOpen(int64_t objectId, uint32_t rxCapacity, uint32_t txCapacity, int* port)
{
    if (port == nullptr || rxCapacity == 0)
        return VCAN_PARAM;
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    Interface* i = n.byId(objectId);
    if (i == nullptr)
        return VCAN_NOT_FOUND;
    // An interface carries one port at a time.
    if (i->port != 0)
        return VCAN_IN_USE;
    Port p;
    p.hwid = i->identity.hwid;
    p.rxCapacity = rxCapacity;
    p.txCapacity = txCapacity == 0 ? 1 : txCapacity;
    i->port = n.nextPort++;
    n.ports[i->port] = p;
    *port = i->port;
    return VCAN_OK;
}

int vcanPortClose(int port)
{
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.mutex);
    auto it = n.ports.find(port);
    if (it == n.ports.end())
        return VCAN_NOT_FOUND;
    Interface* i = n.find(it->second.hwid.c_str());
    if (i != nullptr && i->port == port)
        i->port = 0;
    n.ports.erase(it);
    n.changed.notify_all();
    return VCAN_OK;
}

int vcanPortSend(int port, const vcan_frame* frame, uint32_t waitMs)
{
    if (frame == nullptr || frame->len > 8)
        return VCAN_PARAM;
    Network& n = net();
    vcan_send_hook hook = nullptr;
    void* context = nullptr;
    {
        std::unique_lock<std::mutex> lock(n.mutex);
        Port* p = nullptr;
        Interface* i = n.live(port, &p);
        if (i == nullptr)
            return VCAN_NOT_FOUND;
        if (i->busOff) {
            // Nothing leaves the port: the transmit buffer fills, then stays full.
            if (p->txPending < p->txCapacity) {
                // With txCapacity 2, two sends during bus-off succeed and the third waits.
                ++p->txPending;
                return VCAN_OK;
            }
            // The port is looked up afresh because it may be closed while the mutex is released.
            // Even if the bus returns during the wait, this frame is not sent and the caller has
            // to send it again.
            waitFor(lock, waitMs, [&] {
                Port* q = nullptr;
                Interface* j = n.live(port, &q);
                return j == nullptr || !j->busOff;
            });
            return VCAN_FULL;
        }
        n.deliver(*frame, port);
        // Deliver has already notified, but a thread waiting in vcanCapture cannot run before this
        // block releases the mutex, so it sees the frame.
        n.captured.push_back(*frame);
        hook = n.hook;
        context = n.hookContext;
    }
    if (hook)
        hook(frame, context);
    return VCAN_OK;
}

int vcanPortReceive(int port, vcan_frame* frame, uint32_t waitMs, int* overrun)
{
    if (frame == nullptr)
        return VCAN_PARAM;
    Network& n = net();
    std::unique_lock<std::mutex> lock(n.mutex);
    Port* p = nullptr;
    if (n.live(port, &p) == nullptr) {
        // A port whose hardware is gone delivers nothing; wait as a read would.
        if (n.ports.count(port) == 0)
            return VCAN_NOT_FOUND;
        // Sleeping with the mutex held would stall every other port.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return VCAN_TIMEOUT;
    }
    const bool ready = waitFor(lock, waitMs, [&] {
        Port* q = nullptr;
        return n.live(port, &q) == nullptr || !q->rx.empty();
    });
    Port* q = nullptr;
    // A port closed or unplugged during the wait also ends as a timeout; frames already queued are
    // still handed out during bus-off.
    if (!ready || n.live(port, &q) == nullptr || q->rx.empty())
        return VCAN_TIMEOUT;
    *frame = q->rx.front();
    q->rx.pop_front();
    // The flag is cleared only when a frame is returned and the caller asked for it;
    // vcanPortOverrun reads it without clearing.
    if (overrun) {
        *overrun = q->overrun ? 1 : 0;
        q->overrun = false;
    }
    return VCAN_OK;
}

int vcanPortOverrun(int port)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    auto it = net().ports.find(port);
    if (it == net().ports.end())
        return VCAN_NOT_FOUND;
    return it->second.overrun ? 1 : 0;
}

int vcanPortStatus(int port, uint32_t* status, int* busOff)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    Port* p = nullptr;
    Interface* i = net().live(port, &p);
    if (i == nullptr)
        return VCAN_NOT_FOUND;
    if (status)
        *status = i->status;
    if (busOff)
        *busOff = i->busOff ? 1 : 0;
    return VCAN_OK;
}

// Counts received frames not yet read, not those stuck for sending.
int vcanPortPending(int port, uint32_t* count)
{
    std::lock_guard<std::mutex> lock(net().mutex);
    Port* p = nullptr;
    if (net().live(port, &p) == nullptr || count == nullptr)
        return VCAN_NOT_FOUND;
    *count = static_cast<uint32_t>(p->rx.size());
    return VCAN_OK;
}

} // extern "C"
