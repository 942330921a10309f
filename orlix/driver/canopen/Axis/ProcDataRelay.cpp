/*
 * Keeps permanent forwarding objects between the stack's callbacks and handlers that come and go.
 * Both halves work alike: a map hands out one forwarder per key, attach sets its target, and
 * detach clears it. Each forwarder calls its target while holding its own mutex, which is what
 * makes detach wait for a running delivery.
 */
#include "orlix/driver/canopen/Axis/ProcDataRelay_p.h"

#include "parlo/common/ObjDicIndex.h"
#include "parlo/device/RemoteDevice.h"
#include "zub/EventListener.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Orx {
namespace ProcDataRelay {

namespace {

// The mutex is held during the call and is not recursive, so a handler must not attach to or
// detach from its own relay while it is being called; that would deadlock.
class CRelay
{
public:
    void deliver(const Zub::CObjDicIndex& index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_target != nullptr)
            m_target->onProcDataChange(index);
    }
    void setTarget(IProcDataChangeHandler* target)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
    }
    void clearTarget(IProcDataChangeHandler* target)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // When a second handler has already taken over the node, the late detach of the first one
        // must not cut it off.
        if (m_target == target)
            m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    IProcDataChangeHandler* m_target = nullptr;
};

// One relay per node address, kept for the life of the process: a node may
// still call its callback after the axis went.
CRelay& relayOf(Zub::CRemoteDevice* node)
{
    static std::mutex mutex;
    static std::map<Zub::CRemoteDevice*, std::unique_ptr<CRelay>> relays;
    // This lock covers only the lookup. The reference stays valid afterwards because entries are
    // never erased and the relay sits on the heap behind its pointer.
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<CRelay>& relay = relays[node];
    if (!relay)
        relay = std::make_unique<CRelay>();
    return *relay;
}

} // namespace

void attach(Zub::CRemoteDevice* node, IProcDataChangeHandler* handler)
{
    if (node == nullptr)
        return;
    CRelay& relay = relayOf(node);
    // The target is set before the callback is installed, so the first delivery already finds it.
    relay.setTarget(handler);
    node->setProcDataChangeCallback(Zub::CRemoteDevice::ProcDataChangeCallback(&relay, &CRelay::deliver));
}

void detach(Zub::CRemoteDevice* node, IProcDataChangeHandler* handler)
{
    if (node != nullptr)
        relayOf(node).clearTarget(handler);
}

} // namespace ProcDataRelay
namespace ListenerGate {

namespace {

class CGate final : public Zub::IEventListener
{
public:
    void deviceEvent(int event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_target != nullptr)
            m_target->deviceEvent(event);
    }
    void setTarget(Zub::IEventListener* target)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
    }
    void clearTarget(Zub::IEventListener* target)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_target == target)
            m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    Zub::IEventListener* m_target = nullptr;
};

CGate& gateOf(const void* owner, int slot)
{
    static std::mutex mutex;
    static std::map<std::pair<const void*, int>, std::unique_ptr<CGate>> gates;
    std::lock_guard<std::mutex> lock(mutex);
    // The slot lets one owner have several listeners, each behind its own gate; the same pair
    // gives the same gate again.
    std::unique_ptr<CGate>& gate = gates[std::make_pair(owner, slot)];
    if (!gate)
        gate = std::make_unique<CGate>();
    return *gate;
}

} // namespace

Zub::IEventListener* attach(const void* owner, int slot, Zub::IEventListener* listener)
{
    CGate& gate = gateOf(owner, slot);
    gate.setTarget(listener);
    return &gate;
}

void detach(const void* owner, int slot, Zub::IEventListener* listener)
{
    gateOf(owner, slot).clearTarget(listener);
}

} // namespace ListenerGate
} // namespace Orx
