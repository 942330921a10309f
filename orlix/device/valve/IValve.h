// The abstract valve: a device with numbered switching positions (from 0)
// that can be switched, toggled and asked for its position. Every valve
// enters itself by name into the valve name server; pumps and the C APIs
// hold valves as these pointers. The order of the virtual operations is
// shared with the drivers of other libraries; do not reorder.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/common/Signal.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/ValveFlags.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class IValvePrivate;

// Valve roles that callers may ask for instead of a position number; the
// configuration keys are "In", "Out", "Res", "App", "Closed", "Open".
enum eNamedValvePosition
{
    VALVE_IN = 0,
    VALVE_OUT = 1,
    VALVE_RES = 2,
    VALVE_APP = 3,
    VALVE_CLOSED = 4,
    VALVE_OPEN = 5,
};

class ORLIX_DEVICE_EXPORT IValve : public CNameServerRegistrator<IValve*, CNameServer<IValve*>>
{
public:
    typedef boost::signals2::signal<void()> SwitchingSignal;

    static CNameServer<IValve*> NameServer;

    // Position results: not yet known, and at no configured position.
    static constexpr int POSITION_UNKNOWN = -2;
    static constexpr int NO_POSITION = -1;

    // Registers the valve under name (a taken name throws
    // CConfigurationException and the valve is not built) and takes
    // ownership of d, which must not be null.
    IValve(const std::string& name, IValvePrivate* d);
    IValve(const IValve&) = delete;
    IValve& operator=(const IValve&) = delete;
    ~IValve() override;

    virtual void switchToPosition(int position) = 0;
    // To the next position; each valve type defines the wrap.
    virtual void toggle() = 0;
    // In and Res give 1, Out and App give 0, anything else -1.
    virtual int namedPositionIndex(eNamedValvePosition role) const;
    virtual int actualValvePosition() = 0;
    virtual int numberOfValvePositions() const = 0;
    // The base reports every switching as complete.
    virtual bool isSwitchingPositionReached() const;
    // The base switches to position and ignores the method.
    virtual void initializeHardware(int position, int method);

    // Reads "MaximumPressure_bar" and "PortCount"; a missing or unreadable
    // key leaves its value unchanged. Concrete valves call it from their
    // device-level setProperties.
    void setProperties(const boost::property_tree::ptree& properties);
    double maximumPressure_bar() const;
    void setMaximumPressure_bar(double pressure);
    int portCount() const;
    SwitchingSignal& switchingPositionReached();
    const CValveFlags& valveFlags() const;

protected:
    IValvePrivate* d_func() { return d_ptr; }
    const IValvePrivate* d_func() const { return d_ptr; }

private:
    IValvePrivate* d_ptr;
};

} // namespace Orx
