#include "orlix/core/IIoChannelInterface.h"

#include "orlix/common/Loggers.h"
#include "zub/EventListener.h"

#include <boost/property_tree/ptree.hpp>

#include <log4cplus/loggingmacros.h>

#include <exception>
#include <vector>

namespace Orx {

IIoChannelInterface::IIoChannelInterface() : m_properties(std::make_unique<boost::property_tree::ptree>())
{
}

IIoChannelInterface::IIoChannelInterface(const std::string& name)
    : m_name(name), m_properties(std::make_unique<boost::property_tree::ptree>())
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
        bool listening = false;
        {
            std::lock_guard<std::mutex> lock(m_listenersMutex);
            listening = m_listeners.count(listener) != 0;
        }
        if (listening)
            listener->deviceEvent(id);
    }
}

} // namespace Orx
