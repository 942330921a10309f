// The abstract I/O channel: its name, configuration subtree, event listeners
// and a signal emitted when the channel goes away. The order of the virtual
// operations is shared by every driver library; do not reorder.
#pragma once

#include "orlix/common/NamedObject.h"
#include "orlix/common/Signal.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace Zub {
class IEventListener;
}

namespace Orx {

class ORLIX_CORE_EXPORT IIoChannelInterface : public INamedObject
{
public:
    typedef boost::signals2::signal<void()> DestroyedSignal;

    IIoChannelInterface();
    explicit IIoChannelInterface(const std::string& name);
    IIoChannelInterface(const IIoChannelInterface&) = delete;
    IIoChannelInterface& operator=(const IIoChannelInterface&) = delete;

    // Emits destroyed() first, while the channel still exists.
    ~IIoChannelInterface() override;
    const std::string& getName() const override;
    virtual void connectToDevice();
    // Replaces the held tree with a copy of the argument.
    virtual void setProperties(const boost::property_tree::ptree& properties);

    const boost::property_tree::ptree& properties() const;
    // Each listener at most once; the channel does not own them.
    void addEventListener(Zub::IEventListener* listener);
    // The listener is not called by emissions that start afterwards; a call
    // already under way on another thread may still be running.
    void removeEventListener(Zub::IEventListener* listener);
    // As removeEventListener, and returns only once no other thread is inside
    // a call of the listener any more, so the listener may be destroyed
    // afterwards. A call on the calling thread itself (removal from within
    // deviceEvent) is not waited for. The caller must hold nothing that the
    // listener's deviceEvent waits for.
    void removeEventListenerAndWait(Zub::IEventListener* listener);
    DestroyedSignal& destroyed();

protected:
    // Calls deviceEvent(id) once on every listener, in ascending address
    // order; a listener removed during the emission is not called.
    void emitEvent(int id);

private:
    struct CListenerCalls;
    class CListenerCallScope;

    std::string m_name;
    std::unique_ptr<boost::property_tree::ptree> m_properties;   // never null
    std::set<Zub::IEventListener*> m_listeners;
    DestroyedSignal m_destroyed;
    // The calls of listeners under way, for removeEventListenerAndWait.
    std::unique_ptr<CListenerCalls> m_calls;
    // Guards m_listeners and m_calls; never held while a listener runs.
    mutable std::mutex m_listenersMutex;
};

} // namespace Orx
