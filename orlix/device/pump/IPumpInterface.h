// The abstract pump: every syringe, peristaltic and continuous-flow pump
// derives from it, and the pump C API holds pumps only as these pointers.
// Volumes and flows are plain doubles in the pump's own units; a positive
// volume is dispensed, a negative one aspirated. The order of the virtual
// operations is shared with the pump drivers; do not reorder.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/orlix_device_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class IDeviceInterface;
class IPumpContainerInterface;
class IPumpInterfacePrivate;
class CPumpSiUnits;
class IValve;

// What actualFlow reports: the flow measured at the device, or the
// commanded flow of the running command.
enum eActualFlowMode
{
    FLOW_MEASURED = 0,
    FLOW_TARGET = 1,
};

class ORLIX_DEVICE_EXPORT IPumpInterface
    : public CNameServerRegistrator<IPumpInterface*, CNameServer<IPumpInterface*>>
{
public:
    static CNameServer<IPumpInterface*> NameServer;
    static const double MAXIMUM;
    // What containers report for a limit they do not have.
    static const int UNLIMITED;

    // Registers the pump under name (a taken name throws
    // CConfigurationException and the pump is not built) and takes
    // ownership of d, which must not be null.
    IPumpInterface(const std::string& name, IPumpInterfacePrivate* d);
    IPumpInterface(const IPumpInterface&) = delete;
    IPumpInterface& operator=(const IPumpInterface&) = delete;
    ~IPumpInterface() override;

    // Null in the base.
    virtual IPumpContainerInterface* container();
    // Its access lock guards the pump's state.
    virtual IDeviceInterface* device() = 0;
    virtual void setFlowProfile(double acceleration, double deceleration) = 0;
    virtual void pumpVolume(double volume, double flow) = 0;
    virtual void dispense(double volume, double flow);
    virtual void aspirate(double volume, double flow);
    virtual void generateFlow(double flow) = 0;
    virtual void stopPumping() = 0;
    virtual void stopPumpingQuickly() = 0;
    virtual double actualFlow(eActualFlowMode mode) = 0;
    // Target minus start volume of the latest command.
    virtual double targetVolume();
    virtual double targetFlow() = 0;
    // Accumulated volume since the latest command started.
    virtual double dosedVolume();
    virtual bool isPumping() = 0;
    virtual double maximumFlow() = 0;
    virtual double maximumFlowAcceleration() = 0;
    virtual double minimumFlowAcceleration() = 0;
    virtual double minimumFlow() = 0;
    virtual double maximumVolume() = 0;
    virtual double accumulatedVolume() = 0;
    virtual void changeFlow(double flow) = 0;
    virtual CPumpSiUnits* siUnits() = 0;
    // The nearest value the device realises; a unit with numerator or time
    // base 0 means the pump's own unit. The base returns the value unchanged.
    virtual double adjustSiFlowRate(double flow, const SiUnits::CUnit& unit);
    virtual double adjustSiFlowAcceleration(double acceleration, const SiUnits::CUnit& unit);
    virtual bool isEnabled() = 0;
    virtual bool isInFaultState() = 0;
    virtual void clearFault() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;

    // Reads "Valve": an empty name keeps the current valve, a name no valve
    // carries throws CConfigurationException.
    void setProperties(const boost::property_tree::ptree& properties);
    bool hasValve() const;
    IValve* valve() const;
    // Start volume equals target volume: no dosing command is running.
    bool isFlowMode() const;
    void generateFlow(const SiUnits::CValueWithUnit& flow);
    SiUnits::CValueWithUnit currentFlowWithUnit(const SiUnits::CUnit& unit,
                                                eActualFlowMode mode);
    const SiUnits::CUnit& flowUnit();
    const SiUnits::CUnit& volumeUnit();
    // Null when the concrete pump is no device.
    const IDeviceInterface* constDevice() const;

protected:
    IPumpInterfacePrivate* d_func() { return d_ptr; }
    const IPumpInterfacePrivate* d_func() const { return d_ptr; }

private:
    IPumpInterfacePrivate* d_ptr;
};

} // namespace Orx
