#include "orlix/core/IIoChannelInterface.h"

#include "orlix/common/Loggers.h"
#include "orlix/common/PropertyTree.h"
#include "zub/EventListener.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace Orx {

struct IIoChannelInterface::CListenerCalls
{
    // One entry per call under way: the listener and the thread calling it.
    std::vector<std::pair<Zub::IEventListener*, std::thread::id>> running;
    std::condition_variable ended;
};

// Enters a call in m_calls (the caller holds m_listenersMutex) and takes it
// out again when the call ends, however it ends.
class IIoChannelInterface::CListenerCallScope
{
public:
    CListenerCallScope(IIoChannelInterface& channel, Zub::IEventListener* listener)
        : m_channel(channel), m_entry(listener, std::this_thread::get_id())
    {
        m_channel.m_calls->running.push_back(m_entry);
    }
    ~CListenerCallScope()
    {
        std::lock_guard<std::mutex> lock(m_channel.m_listenersMutex);
        auto& running = m_channel.m_calls->running;
        running.erase(std::find(running.begin(), running.end(), m_entry));
        m_channel.m_calls->ended.notify_all();
    }
    CListenerCallScope(const CListenerCallScope&) = delete;
    CListenerCallScope& operator=(const CListenerCallScope&) = delete;

private:
    IIoChannelInterface& m_channel;
    const std::pair<Zub::IEventListener*, std::thread::id> m_entry;
};

IIoChannelInterface::IIoChannelInterface()
    : m_properties(std::make_unique<boost::property_tree::ptree>()),
      m_calls(std::make_unique<CListenerCalls>())
{
}

IIoChannelInterface::IIoChannelInterface(const std::string& name)
    : m_name(name), m_properties(std::make_unique<boost::property_tree::ptree>()),
      m_calls(std::make_unique<CListenerCalls>())
{
}

IIoChannelInterface::~IIoChannelInterface()
{
    // Holders learn about the end while the channel part still exists. A
    // destructor must not throw, so a failing slot is only logged.
    try {
        m_destroyed();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(cfgLogger(),
                        "Destruction handler of I/O channel " << m_name << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(cfgLogger(),
                        "Destruction handler of I/O channel " << m_name
                                                              << " failed with an unknown error");
    }
    m_destroyed.disconnect_all_slots();
}

const std::string& IIoChannelInterface::getName() const
{
    return m_name;
}

void IIoChannelInterface::connectToDevice() {}

void IIoChannelInterface::setProperties(const boost::property_tree::ptree& properties)
{
    *m_properties = properties;
}

const boost::property_tree::ptree& IIoChannelInterface::properties() const
{
    return *m_properties;
}

void IIoChannelInterface::addEventListener(Zub::IEventListener* listener)
{
    if (!listener)
        return;
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_listeners.insert(listener);
}

void IIoChannelInterface::removeEventListener(Zub::IEventListener* listener)
{
    std::lock_guard<std::mutex> lock(m_listenersMutex);
    m_listeners.erase(listener);
}

void IIoChannelInterface::removeEventListenerAndWait(Zub::IEventListener* listener)
{
    std::unique_lock<std::mutex> lock(m_listenersMutex);
    m_listeners.erase(listener);
    const std::thread::id self = std::this_thread::get_id();
    m_calls->ended.wait(lock, [&] {
        const auto& running = m_calls->running;
        return std::none_of(running.begin(), running.end(), [&](const auto& call) {
            return call.first == listener && call.second != self;
        });
    });
}

IIoChannelInterface::DestroyedSignal& IIoChannelInterface::destroyed()
{
    return m_destroyed;
}

void IIoChannelInterface::emitEvent(int id)
{
    // Work on a snapshot, called outside the lock, so a listener may add or
    // remove listeners; one removed meanwhile is skipped, it may be gone.
    std::vector<Zub::IEventListener*> listeners;
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        listeners.assign(m_listeners.begin(), m_listeners.end());
    }
    for (Zub::IEventListener* listener : listeners) {
        std::unique_lock<std::mutex> lock(m_listenersMutex);
        if (m_listeners.count(listener) == 0)
            continue;
        CListenerCallScope call(*this, listener);
        lock.unlock();
        listener->deviceEvent(id);
    }
}

} // namespace Orx
