// Base of every scaling: maps the raw value of an I/O channel to the scaled
// value a client works with, and back. Also keeps the process-wide table
// that turns a configured type name into a scaling object.
#pragma once

#include "orlix/common/Signal.h"
#include "orlix/common/orlix_common_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <string>

namespace Orx {

class ORLIX_COMMON_EXPORT IScalingInterface
{
public:
    using ChangedSignal = boost::signals2::signal<void()>;
    // Builds a new scaling from a channel's configuration subtree; the caller
    // owns the result.
    using FactoryFunction = std::function<IScalingInterface*(const boost::property_tree::ptree&)>;
    using FactoryRegistry = std::map<std::string, FactoryFunction>;

    IScalingInterface() = default;
    // A copy gets its own, unconnected signal.
    IScalingInterface(const IScalingInterface& other);
    // Copies the active flag only; each object keeps its own connections.
    IScalingInterface& operator=(const IScalingInterface& other);
    virtual ~IScalingInterface();

    virtual double getScaledValue(double raw) const = 0;
    virtual double getUnscaledValue(double scaled) const = 0;
    // An inactive scaling passes values through unchanged. Emits nothing.
    virtual void setActive(bool active);
    // Reads parameters from the channel's configuration subtree; the base
    // reads nothing.
    virtual void setProperties(const boost::property_tree::ptree& properties);

    bool isActive() const { return m_active.load(std::memory_order_relaxed); }
    // Emitted, on the changing thread, after the parameters changed.
    ChangedSignal& changedSignal() { return m_changed; }

    // Builds the scaling that the channel's "Scaling" child names (linear when
    // it names none) and lets it read its parameters. Throws
    // std::invalid_argument for an unknown type. The caller owns the result.
    static IScalingInterface* createScaling(const boost::property_tree::ptree& channel);
    // Throws std::invalid_argument "Scaling type <name> not supported".
    static FactoryFunction scalingFactory(std::string typeName);
    static FactoryRegistry& scalingFactoryRegistry();

private:
    std::atomic<bool> m_active{true};
    ChangedSignal m_changed;
};

} // namespace Orx
