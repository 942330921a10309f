/*
 * Holds what valves have in common: registration by name, ownership of the private object, default
 * behaviour and configured limits. Derived valves pass in an extended private object, which the
 * accessors here and the derived classes then share. It is deleted in the base destructor, so it
 * is still there while a derived destructor runs.
 */
#include "orlix/device/valve/IValve.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/valve/IValve_p.h"

#include <cmath>
#include <limits>

namespace Orx {

CNameServer<IValve*> IValve::NameServer;

IValvePrivate::~IValvePrivate() = default;

// When registration fails the private part handed over is still ours.
IValve::IValve(const std::string& name, IValvePrivate* d) try
    : CNameServerRegistrator<IValve*, CNameServer<IValve*>>(NameServer, name, this), d_ptr(d)
{
    CNullPointerException::throwIfNull(d, "Valve " + name + " built without a private part");
} catch (...) {
    // Uses the parameter because the members are already gone in this handler. The handler
    // rethrows by itself when it ends, so the caller still sees the error, and deleting a null d
    // does nothing.
    delete d;
}

IValve::~IValve()
{
    delete d_ptr;
}

int IValve::namedPositionIndex(eNamedValvePosition role) const
{
    switch (role) {
    case VALVE_IN:
    case VALVE_RES:
        return 1;
    case VALVE_OUT:
    case VALVE_APP:
        return 0;
    default:
        return -1;
    }
}

bool IValve::isSwitchingPositionReached() const
{
    return true;
}

void IValve::initializeHardware(int position, int)
{
    switchToPosition(position);
}

void IValve::setProperties(const boost::property_tree::ptree& properties)
{
    if (const auto pressure = properties.get_optional<double>("MaximumPressure_bar"))
        d_ptr->maximumPressure_bar = *pressure;
    // Read as a number and truncated: "3.7" ports are 3. A count that does
    // not fit an int is no count at all and leaves the value unchanged.
    if (const auto ports = properties.get_optional<double>("PortCount")) {
        // The range is compared as double because casting a value that does not fit an int is
        // undefined. NaN fails both comparisons and is dropped as well.
        const double truncated = std::trunc(*ports);
        if (truncated >= std::numeric_limits<int>::min() &&
            truncated <= std::numeric_limits<int>::max())
            d_ptr->portCount = static_cast<int>(truncated);
    }
}

double IValve::maximumPressure_bar() const
{
    return d_ptr->maximumPressure_bar;
}

void IValve::setMaximumPressure_bar(double pressure)
{
    d_ptr->maximumPressure_bar = pressure;
}

int IValve::portCount() const
{
    return d_ptr->portCount;
}

IValve::SwitchingSignal& IValve::switchingPositionReached()
{
    return d_ptr->switchingPositionReached;
}

const CValveFlags& IValve::valveFlags() const
{
    return d_ptr->valveFlags;
}

} // namespace Orx
