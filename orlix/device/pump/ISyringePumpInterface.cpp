/*
 * Implements the part of a syringe pump that needs no knowledge of the drive: the syringe in use,
 * its configuration and the operations built on the fill level. The level is derived from the
 * accumulated volume, so no second counter has to be kept in step. Emptying, refilling and the
 * overload with units end in the pure virtual setSyringeFillLevel, which the concrete pump
 * supplies. Some methods take the device-access lock and then call others that take it again, so
 * that lock has to be recursive.
 */
#include "orlix/device/pump/ISyringePumpInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/pump/ISyringePumpInterface_p.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/pump/PumpTolerance_p.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orx {

namespace {

// Looked up once; never destroyed, so late logging at exit still works.
log4cplus::Logger& deviceLogger()
{
    static log4cplus::Logger& logger =
        *new log4cplus::Logger(log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("OrxDeviceLogger")));
    return logger;
}

// A number read from the configuration that must be finite and positive,
// or the syringe built from it would make every conversion meaningless.
double positiveKey(const std::string& key, double value)
{
    // NaN fails isfinite, so it is rejected along with the infinities, zero and negative numbers.
    if (std::isfinite(value) && value > 0.0)
        return value;
    throwLoggedRange<COutOfRangeException>(
        "COutOfRangeException", 0.0, value, std::numeric_limits<double>::max(),
        "Syringe key " + key + " must be a finite positive number.");
}

} // namespace

ISyringePumpInterfacePrivate::ISyringePumpInterfacePrivate(ISyringePumpInterface* owner,
                                                           const CSyringe& initialSyringe,
                                                           IDeviceIoInterface* io,
                                                           double force)
    : IPumpInterfacePrivate(owner), syringe(initialSyringe), ioInterface(io), maximumForce(force)
{
}

ISyringePumpInterfacePrivate::~ISyringePumpInterfacePrivate()
{
    // Deleting null does nothing, so a pump without an I/O interface needs no test here.
    delete ioInterface;
}

ISyringePumpInterface::ISyringePumpInterface(const std::string& name,
                                             ISyringePumpInterfacePrivate* d)
    : IPumpInterface(name, d)
{
}

ISyringePumpInterfacePrivate* ISyringePumpInterface::d_func()
{
    // The constructor accepts only this private type, which is what makes the unchecked downcast
    // valid.
    return static_cast<ISyringePumpInterfacePrivate*>(IPumpInterface::d_func());
}

const ISyringePumpInterfacePrivate* ISyringePumpInterface::d_func() const
{
    return static_cast<const ISyringePumpInterfacePrivate*>(IPumpInterface::d_func());
}

IPumpContainerInterface* ISyringePumpInterface::container()
{
    CDeviceAcessGuard guard(device());
    // The address stays the same for the pump's life: setSyringe assigns into this object, so a
    // pointer obtained earlier shows the new syringe.
    return &d_func()->syringe;
}

void ISyringePumpInterface::setSyringe(const CSyringe& syringe)
{
    // Comes before the assignment, so a rejected syringe changes nothing.
    syringe.throwIfInvalidGeometry();
    CDeviceAcessGuard guard(device());
    d_func()->syringe = syringe;
}

IDeviceIoInterface* ISyringePumpInterface::ioInterface()
{
    return d_func()->ioInterface;
}

void ISyringePumpInterface::setProperties(const boost::property_tree::ptree& properties)
{
    // Whatever the base applies is not rolled back when a syringe key below throws; the syringe
    // and the force then keep their former values.
    IPumpInterface::setProperties(properties);
    CSyringe syringe;
    // Inside a "Syringe" element both attributes are mandatory, because get without a default
    // throws when a value is missing or unreadable. The flat keys have defaults instead: 1 ml per
    // mm over a 10 mm stroke, a syringe of 10 ml.
    if (const auto element = properties.get_child_optional("Syringe")) {
        const double stroke = element->get<double>("<xmlattr>.PistonStroke_mm");
        const double diameter = element->get<double>("<xmlattr>.InnerDiameter_mm");
        syringe = CSyringe::fromInnerDiameter_mm(
            positiveKey("InnerDiameter_mm", diameter),
            positiveKey("PistonStroke_mm", stroke));
    } else {
        const double perMillimeter = properties.get<double>("SyringeMillilitersPerMillimeter", 1.0);
        const double stroke = properties.get<double>("SyringeMaxPistonStroke_mm", 10.0);
        syringe = CSyringe::fromMillilitersPerMillimeter(
            positiveKey("SyringeMillilitersPerMillimeter", perMillimeter),
            positiveKey("SyringeMaxPistonStroke_mm", stroke));
    }
    setSyringe(syringe);
    // Without a readable value the present force stays in place.
    if (const auto force = properties.get_optional<double>("MaximumForce_N"))
        d_func()->maximumForce = *force;
}

const CSyringe* ISyringePumpInterface::syringe() const
{
    return &d_func()->syringe;
}

double ISyringePumpInterface::syringeFillLevel()
{
    CDeviceAcessGuard guard(device());
    // Subtracting from 0.0 yields plain 0 for an empty counter, where a unary minus would yield
    // -0.0. An accumulated volume of -3 gives a level of 3.
    return 0.0 - accumulatedVolume();
}

SiUnits::CValueWithUnit ISyringePumpInterface::syringeFillLevelWithUnit(const SiUnits::CUnit& unit)
{
    return SiUnits::CValueWithUnit(syringeFillLevel(), siUnits()->volumeUnit()).convertToUnit(unit);
}

void ISyringePumpInterface::setSyringeFillLevel(const SiUnits::CValueWithUnit& level,
                                                const SiUnits::CValueWithUnit& flow)
{
    // The overload with plain numbers expects the pump's current units, so both values are
    // converted before the call.
    const double flowValue = flow.convertTo(siUnits()->flowUnit());
    const double levelValue = level.convertTo(siUnits()->volumeUnit());
    setSyringeFillLevel(levelValue, flowValue);
}

bool ISyringePumpInterface::canPumpVolume(double volume)
{
    CDeviceAcessGuard guard(device());
    // Dispensing a positive volume lowers the level, a negative volume raises it. With limits 0
    // and 10 the tolerance is 0.01: from level 5, a volume of 5.005 leads to -0.005 and is
    // accepted, while 5.02 leads to -0.02 and is refused.
    const double level = syringeFillLevel() - volume;
    const double maximum = maximumVolume();
    const double minimum = minimumVolume();
    // Scaled by the maximum for both ends, so that a minimum of 0 gets a margin too.
    const double tolerance = PumpTolerance::kLevelTolerance * maximum;
    if (PumpTolerance::exceeds(minimum, level) && std::fabs(level - minimum) > tolerance)
        return false;
    if (PumpTolerance::exceeds(level, maximum) && std::fabs(level - maximum) > tolerance)
        return false;
    return true;
}

void ISyringePumpInterface::emptySyringe(double flow)
{
    // Held from reading the level to issuing the move, so no other command under this lock can
    // slip in between.
    CDeviceAcessGuard guard(device());
    const double level = syringeFillLevel();
    const IDeviceInterface* dev = constDevice();
    LOG4CPLUS_DEBUG(deviceLogger(), (dev ? dev->getName() : std::string())
                                        << "->emptySyringe(Flow = " << flow
                                        << "); Actual SyringeFillLevel = " << level);
    // At or below the minimum no command is sent at all, and the flow value is then not looked at
    // beyond the log entry.
    if (level > minimumVolume())
        setSyringeFillLevel(minimumVolume(), flow);
}

void ISyringePumpInterface::refillSyringe(double flow)
{
    CDeviceAcessGuard guard(device());
    const double level = syringeFillLevel();
    const IDeviceInterface* dev = constDevice();
    LOG4CPLUS_DEBUG(deviceLogger(), (dev ? dev->getName() : std::string())
                                        << "->refillSyringe(Flow = " << flow
                                        << "); Actual SyringeFillLevel = " << level);
    // The mirror case of emptySyringe: a syringe at or above its maximum gets no move.
    if (level < maximumVolume())
        setSyringeFillLevel(maximumVolume(), flow);
}

} // namespace Orx
