// The abstract I/O channel: its name, configuration subtree, event listeners
// and a signal emitted when the channel goes away. The order of the virtual
// operations is shared by every driver library; do not reorder.
#pragma once

#include "orlix/common/NamedObject.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/signals2/signal.hpp>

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
    void removeEventListener(Zub::IEventListener* listener);
    DestroyedSignal& destroyed();

protected:
    // Calls deviceEvent(id) once on every listener, in ascending address
    // order; a listener removed during the emission is not called.
    void emitEvent(int id);

private:
    std::string m_name;
    std::unique_ptr<boost::property_tree::ptree> m_properties;   // never null
    std::set<Zub::IEventListener*> m_listeners;
    DestroyedSignal m_destroyed;
    // Guards m_listeners only; never held while a listener runs.
    mutable std::mutex m_listenersMutex;
};

} // namespace Orx
