// A device-layer I/O channel that a loop element uses without owning it. The
// environment owns its channels and may release one while the element lives
// on (a shutdown without disconnect, a loop built by a client that outlives
// its configuration). The binding follows the channel's destroyed() signal
// and forgets the channel under the lock that the element holds around every
// use, so a use in progress ends before the channel goes.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/driver/local/controller/common/IControlLoopElement.h"
#include "zub/ErrorCodes.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <mutex>
#include <string>

namespace Orx {

// An element's own lock as a lockable for CBoundIoChannel. A private part
// made before its element's bases (one handed up a chain of protected
// constructors) attaches the element once the element exists.
class CElementLock
{
public:
    explicit CElementLock(const IControlLoopElement* element = nullptr) : m_element(element) {}
    void attach(const IControlLoopElement& element) { m_element = &element; }
    void lock() { m_element->lockAccess(); }
    void unlock() { m_element->unlockAccess(); }

private:
    const IControlLoopElement* m_element;
};

// TLockable has lock() and unlock() (Zub::CMutex, CElementLock).
template <class TChannel, class TLockable> class CBoundIoChannel
{
public:
    // Called with the channel on the destroying thread before the binding
    // takes the lock, for work that must not hold it.
    using ReleaseHook = std::function<void(TChannel&)>;

    // owner names the element in error texts.
    CBoundIoChannel(TLockable& lock, std::string owner) : m_lock(lock), m_owner(std::move(owner)) {}
    CBoundIoChannel(const CBoundIoChannel&) = delete;
    CBoundIoChannel& operator=(const CBoundIoChannel&) = delete;

    void setReleaseHook(ReleaseHook hook) { m_releaseHook = std::move(hook); }

    // Binds channel (null leaves the binding empty); takes the lock.
    void bind(TChannel* channel)
    {
        std::lock_guard<TLockable> guard(m_lock);
        m_connection.disconnect();
        m_channel = channel;
        m_released = false;
        if (channel)
            m_connection = channel->destroyed().connect([this, channel] { release(*channel); });
    }

    // The bound channel, or null; the caller holds the lock.
    TChannel* get() const { return m_channel; }
    // The channel went away; the caller holds the lock.
    bool isReleased() const { return m_released; }

    // The channel for a use under the lock: CNullPointerException when none
    // was ever bound, CDeviceAccessException (19, no such device) once the
    // channel was released.
    TChannel& use() const
    {
        if (m_released)
            throw CDeviceAccessException(ZUB_ERR_ENODEV,
                                         "The I/O channel of " + m_owner + " no longer exists");
        if (!m_channel)
            throw CNullPointerException(m_owner + " has no I/O channel");
        return *m_channel;
    }

private:
    void release(TChannel& channel)
    {
        if (m_releaseHook)
            m_releaseHook(channel);
        std::lock_guard<TLockable> guard(m_lock);
        // Bound to another channel meanwhile: that one stays.
        if (m_channel != &channel)
            return;
        m_channel = nullptr;
        m_released = true;
    }

    TLockable& m_lock;
    const std::string m_owner;
    ReleaseHook m_releaseHook;
    TChannel* m_channel = nullptr;
    bool m_released = false;
    // Last: disconnected first when the binding goes.
    boost::signals2::scoped_connection m_connection;
};

} // namespace Orx
