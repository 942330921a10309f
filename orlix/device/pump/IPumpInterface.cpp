/*
 * Implements what pumps share on top of their virtual operations: registration by name, the sign
 * of volumes, volumes relative to the latest command, the valve link and unit conversion. The
 * start and target volumes live in the private part, which this object owns. They are only read
 * here, so the concrete pump has to set them for each command. Flows with a unit are converted to
 * the pump's own unit before they reach the plain-double operations.
 */
#include "orlix/device/pump/IPumpInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/pump/IPumpInterface_p.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/valve/IValve.h"

namespace Orx {

CNameServer<IPumpInterface*> IPumpInterface::NameServer;
const double IPumpInterface::MAXIMUM = -1.0;
const int IPumpInterface::UNLIMITED = -1;

IPumpInterfacePrivate::~IPumpInterfacePrivate() = default;

// When registration fails the private part handed over is still ours.
IPumpInterface::IPumpInterface(const std::string& name, IPumpInterfacePrivate* d) try
    : CNameServerRegistrator<IPumpInterface*, CNameServer<IPumpInterface*>>(NameServer, name,
                                                                             this),
      d_ptr(d)
{
    CNullPointerException::throwIfNull(d, "Pump " + name + " built without a private part");
} catch (...) {
    // The destructor does not run for an object whose constructor failed, so d is deleted here;
    // for null this does nothing. The exception is rethrown automatically when the handler ends.
    delete d;
}

IPumpInterface::~IPumpInterface()
{
    delete d_ptr;
}

IPumpContainerInterface* IPumpInterface::container()
{
    return nullptr;
}

void IPumpInterface::dispense(double volume, double flow)
{
    pumpVolume(volume, flow);
}

void IPumpInterface::aspirate(double volume, double flow)
{
    // Subtracting from 0.0 keeps a zero volume at +0.0, where a unary minus would give -0.0.
    pumpVolume(0.0 - volume, flow);
}

double IPumpInterface::targetVolume()
{
    CDeviceAcessGuard guard(device());
    return d_ptr->targetVolume - d_ptr->startVolume;
}

double IPumpInterface::dosedVolume()
{
    CDeviceAcessGuard guard(device());
    // The start volume is a reading on the accumulatedVolume() scale: started at 3 and now at 4.5
    // gives 1.5 dosed.
    return accumulatedVolume() - d_ptr->startVolume;
}

double IPumpInterface::adjustSiFlowRate(double flow, const SiUnits::CUnit&)
{
    return flow;
}

double IPumpInterface::adjustSiFlowAcceleration(double acceleration, const SiUnits::CUnit&)
{
    return acceleration;
}

void IPumpInterface::setProperties(const boost::property_tree::ptree& properties)
{
    const std::string name = properties.get<std::string>("Valve", "");
    if (name.empty())
        return;
    // The name is resolved once, here, so the valve has to be registered before the pump's
    // properties are read.
    d_ptr->valve = IValve::NameServer.lookup(name);
}

bool IPumpInterface::hasValve() const
{
    return d_ptr->valve != nullptr;
}

IValve* IPumpInterface::valve() const
{
    return d_ptr->valve;
}

bool IPumpInterface::isFlowMode() const
{
    return d_ptr->startVolume == d_ptr->targetVolume;
}

void IPumpInterface::generateFlow(const SiUnits::CValueWithUnit& flow)
{
    generateFlow(flow.convertTo(siUnits()->flowUnit()));
}

SiUnits::CValueWithUnit IPumpInterface::currentFlowWithUnit(const SiUnits::CUnit& unit,
                                                            eActualFlowMode mode)
{
    const SiUnits::CValueWithUnit flow(actualFlow(mode), siUnits()->flowUnit());
    return flow.convertToUnit(unit);
}

const SiUnits::CUnit& IPumpInterface::flowUnit()
{
    return siUnits()->flowUnit();
}

const SiUnits::CUnit& IPumpInterface::volumeUnit()
{
    return siUnits()->volumeUnit();
}

const IDeviceInterface* IPumpInterface::constDevice() const
{
    // IDeviceInterface is no base of this class, so only a run-time cast on the concrete pump can
    // find it.
    return dynamic_cast<const IDeviceInterface*>(this);
}

} // namespace Orx
