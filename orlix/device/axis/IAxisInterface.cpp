/*
 * Turns client positions, velocities and accelerations into the whole device units a drive works
 * in, and back, and holds the settings this depends on. Scaling is left to the converter in the
 * private part; polarity and, for positions, the offset are applied around it here. Limits, motion
 * profile and position total are kept in device units, so maxPosition() and its like convert at
 * each call and follow a change of client unit. Until setProperties has run or a driver has filled
 * the fields itself, the upper limits are 1 device unit. The position total advances only when it
 * is read, which actualPosition() does too.
 */
#include "orlix/device/axis/IAxisInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface_p.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/device/axis/VelocityOutOfRangeException.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

namespace Orx {

CNameServer<IAxisInterface*> IAxisInterface::NameServer;
// A marker rather than a bound: toUnsignedDeviceUnits passes it as the upper end of its range
// error, where it lies below the lower end of 0.
const double IAxisInterface::MAXIMUM = -1.0;

namespace {

using boost::property_tree::ptree;

constexpr double kDefaultPosUnitsPerRevolution = 2048.0;
constexpr double kDefaultVelocityUnitsPerRevolution = 1000.0;
constexpr double kDefaultTimeUnitsPerMinute = 1.0;
constexpr double kDefaultAccelUnitsPerRPSperS = 1.0;
// Share of the larger magnitude by which a velocity may pass its limit, to absorb rounding in unit
// conversions.
constexpr double kRelativeTolerance = 1e-5;

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUInt32Max = std::numeric_limits<std::uint32_t>::max();

// Serves position, velocity and acceleration alike, so it has to carry a positive time base: the
// two rate setters of the converter refuse a unit without one.
const SiUnits::CUnit kMillimetre(-3, 1, 1);

// Meant for messages only: the default stream precision shortens a double to six significant
// digits, so 1234567.0 reads 1.23457e+06.
template <typename T>
std::string toText(const T& value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The shared keys of an axis entry, as read before anything is applied, so a
// refused entry leaves the axis as it was.
struct CAxisKeys
{
    double revolutionsPerMeter;
    // Both limits are in device units before offset and polarity, and 64 bits wide so that
    // storedLimit can subtract the offset without overflow.
    std::int64_t maxPosition;
    // Tells a configured limit from the default one; storedLimit refuses the first and clamps the
    // second when it does not fit.
    bool hasMaxPosition;
    std::int64_t minPosition;
    bool hasMinPosition;
    std::uint32_t maxVelocity;
    std::uint32_t maxAcceleration;
    std::uint32_t quickStopDeceleration;
    int polarity;
    std::int64_t positionOffset;
    double posUnitsPerRevolution;
    double accelUnitsPerRPSperS;
    double velocityUnitsPerRPM;
    bool absoluteEncoder;
};

// Unsigned keys read through a wider signed type: a stream read into an
// unsigned type would turn "-5" into a huge limit instead of refusing it.
boost::optional<std::uint32_t> readUnsigned(const ptree& tree, const char* key)
{
    // get_optional gives none for text that does not parse as well as for a missing key.
    const auto value = tree.get_optional<std::int64_t>(key);
    if (!value || *value < 0 || *value > kUInt32Max)
        return boost::none;
    return static_cast<std::uint32_t>(*value);
}

// Being noreturn lets storedLimit end in this call without a return value.
[[noreturn]] void throwConfiguration(const std::string& text)
{
    throwLogged<CConfigurationException>("CConfigurationException", text);
}

double readFactor(const ptree& tree, const char* key, double fallback, const std::string& axis)
{
    // The fallback covers a missing key and text that is not a number. A number that was read but
    // is zero, negative, infinite or not a number is refused below; the negated test is what
    // catches not-a-number.
    const double value = tree.get<double>(key, fallback);
    if (!(std::isfinite(value) && value > 0.0))
        throwConfiguration(axis + ": " + key + " must be a finite positive number, not " +
                           toText(value));
    return value;
}

// A travel limit as a drive counter value: polarity × (limit − offset), so
// that toSiPosition gives the configured limit back for either polarity.
std::int32_t storedLimit(std::int64_t limit, bool configured, int polarity, std::int64_t offset,
                         const char* key, const std::string& axis)
{
    // Limit and offset each fit 32 bits, so the 64-bit result cannot overflow. With polarity -1,
    // offset 100 and limit 1000 it is -900, and toSiPosition turns that back into 900 + 100 = 1000
    // units.
    const std::int64_t stored = polarity * (limit - offset);
    if (stored >= kInt32Min && stored <= kInt32Max)
        return static_cast<std::int32_t>(stored);
    // The default limits stand for "no limit": keep them at the counter's end.
    if (!configured)
        return static_cast<std::int32_t>(stored < 0 ? kInt32Min : kInt32Max);
    throwConfiguration(axis + ": " + key + " " + toText(limit) + " with PositionOffset " +
                       toText(offset) + " does not fit the 32-bit position counter");
}

std::uint32_t toUnsignedDeviceUnits(double value, double given, const char* what,
                                    const std::string& axis)
{
    // The fraction is dropped before the range test, so 2.7 becomes 2 and -0.4 becomes 0, while
    // -1.0 is refused. Not-a-number fails the negated test, which keeps the cast below defined.
    const double truncated = std::trunc(value);
    if (!(truncated >= 0.0 && truncated <= static_cast<double>(kUInt32Max)))
        throwLoggedRange<COutOfRangeException>(
            "COutOfRangeException", 0.0, given, IAxisInterface::MAXIMUM,
            axis + ": " + what + " does not fit the drive's unsigned 32-bit range.");
    return static_cast<std::uint32_t>(truncated);
}

} // namespace

// Starts with 2048 position units per revolution, 1000 / 1 = 1000 velocity units per rpm and 1
// acceleration unit, so the converter is usable before setProperties runs.
IAxisInterfacePrivate::IAxisInterfacePrivate(IAxisInterface* owner)
    : axis(owner),
      siUnits(std::make_unique<CAxisSiUnits>(owner, kDefaultPosUnitsPerRevolution,
                                             kDefaultVelocityUnitsPerRevolution /
                                                 kDefaultTimeUnitsPerMinute,
                                             kDefaultAccelUnitsPerRPSperS))
{
}

IAxisInterfacePrivate::~IAxisInterfacePrivate() = default;

// The registrator base registers first; when that fails the private part
// handed over is still ours to delete.
IAxisInterface::IAxisInterface(const std::string& name, IAxisInterfacePrivate* d) try
    : CNameServerRegistrator<IAxisInterface*, CNameServer<IAxisInterface*>>(NameServer, name,
                                                                             this),
      d_ptr(d)
{
    // Runs after the base has registered the axis; the throw destroys that base again before the
    // handler is entered.
    CNullPointerException::throwIfNull(d, "Axis " + name + " built without a private part");
} catch (...) {
    // Uses the parameter, because members may no longer be touched in a constructor's handler;
    // deleting null does nothing. The exception is rethrown by itself at the end of the handler.
    delete d;
}

IAxisInterface::~IAxisInterface()
{
    // The converter goes before the destructor of a derived private part runs. Pointers handed out
    // by siUnits() are dangling from here on.
    d_ptr->siUnits.reset();
    delete d_ptr;
}

double IAxisInterface::adjustPolarity(double value) const
{
    // Polarity is 1 or -1, so this is its own inverse and serves both directions of conversion.
    return d_ptr->polarity * value;
}

double IAxisInterface::toDevicePosition(double position)
{
    const double p = d_ptr->siUnits->toDevicePositionUnit(position);
    // Rounds first, then takes off the offset, then applies the polarity; toSiPosition undoes
    // these steps in reverse. With polarity -1 and offset 100, 250.4 units become 250, then 150,
    // then -150.
    const double counts = adjustPolarity(std::floor(p + 0.5) - d_ptr->positionOffset);
    // Written as a negated test so that not-a-number is refused too. Callers may cast the result
    // to 32 bits without loss, as setTravelRange does.
    if (!(counts >= static_cast<double>(kInt32Min) && counts <= static_cast<double>(kInt32Max))) {
        const IDeviceInterface* dev = device();
        throwLoggedRange<COutOfRangeException>(
            "COutOfRangeException", static_cast<double>(kInt32Min), counts,
            static_cast<double>(kInt32Max),
            "Position " + toText(position) + " of " + (dev ? dev->getName() : "axis") +
                " does not fit the 32-bit position counter.");
    }
    return counts;
}

double IAxisInterface::toSiPosition(double devicePosition)
{
    return d_ptr->siUnits->toPositionUnit(adjustPolarity(devicePosition) + d_ptr->positionOffset);
}

double IAxisInterface::toDeviceVelocity(double velocity) const
{
    // Rounds to the nearest whole unit with halves going up, so 2.5 becomes 3 and -2.5 becomes -2.
    // The polarity comes first, so a half is rounded in the drive's direction of rotation.
    return std::floor(d_ptr->siUnits->toDeviceVelocityUnit(adjustPolarity(velocity)) + 0.5);
}

double IAxisInterface::toSiVelocity(double deviceVelocity) const
{
    return d_ptr->siUnits->toVelocityUnit(adjustPolarity(deviceVelocity));
}

double IAxisInterface::revolutionsPerMeter()
{
    return d_ptr->revolutionsPerMeter;
}

IHomingInterface* IAxisInterface::homingInterface()
{
    return d_ptr->homingInterface;
}

CAxisSiUnits* IAxisInterface::siUnits()
{
    return d_ptr->siUnits.get();
}

void IAxisInterface::setMotionProfile(double acceleration, double deceleration)
{
    const IDeviceInterface* dev = device();
    const std::string name = dev ? dev->getName() : std::string("axis");
    // Both values are converted before either is stored; if one is refused, the old profile stays
    // complete.
    const std::uint32_t a = toUnsignedDeviceUnits(
        d_ptr->siUnits->toDeviceAccelerationUnit(acceleration), acceleration, "acceleration", name);
    const std::uint32_t b = toUnsignedDeviceUnits(
        d_ptr->siUnits->toDeviceAccelerationUnit(deceleration), deceleration, "deceleration", name);
    d_ptr->acceleration = a;
    d_ptr->deceleration = b;
}

double IAxisInterface::acceleration() const
{
    // Reports the stored whole units, so the result can differ slightly from the value given to
    // setMotionProfile.
    return d_ptr->siUnits->toAccelerationUnit(d_ptr->acceleration);
}

double IAxisInterface::deceleration() const
{
    return d_ptr->siUnits->toAccelerationUnit(d_ptr->deceleration);
}

void IAxisInterface::moveToLimit(double velocity)
{
    // Lives until the return, so the limit check and the start of the move happen under the same
    // guard.
    CDeviceAcessGuard guard(device());
    const double limit = maxVelocity();
    throwIfVelocityOutOfRange(velocity, -limit, limit);
    // The sign only picks the limit, and zero picks the lower one; moveToPos gets the magnitude.
    const double target = velocity > 0.0 ? maxPosition() : minPosition();
    moveToPos(target, std::fabs(velocity));
}

void IAxisInterface::stopQuickly()
{
    const double a = maxAcceleration();
    // Has to precede stopMove() for the stop to use it. The former profile is not put back, so
    // later moves need their own setMotionProfile call.
    setMotionProfile(a, a);
    stopMove();
}

double IAxisInterface::actualPosition()
{
    return toSiPosition(static_cast<double>(readPositionCounter()));
}

void IAxisInterface::restorePositionCounter(int)
{
    const IDeviceInterface* dev = device();
    throwLogged<CUnsupportedOperation>(
        "CUnsupportedOperation",
        (dev ? dev->getName() : std::string()) + " does not support position counter recovery");
}

// The drive counts in 32 bits and wraps; the difference to the last reading,
// taken modulo 2^32, is how far it really moved.
long long IAxisInterface::readPositionCounter()
{
    CDeviceAcessGuard guard(device());
    const auto raw = static_cast<std::uint32_t>(readDevicePositionCounter());
    // The low 32 bits of the total are what the drive showed at the last reading; going through
    // unsigned types keeps the wrap well defined.
    const auto last = static_cast<std::uint32_t>(static_cast<std::uint64_t>(d_ptr->positionCounter));
    const std::uint32_t step = raw - last;
    // A step above 2147483647 counts as a backward move. From 2147483647 to a raw -2147483648 the
    // step is 1, so the total becomes 2147483648; from 0 to a raw -1 the step is 4294967295, which
    // gives -1.
    const std::int64_t delta =
        step > static_cast<std::uint32_t>(kInt32Max) ? static_cast<std::int64_t>(step) - (kUInt32Max + 1)
                                                     : static_cast<std::int64_t>(step);
    d_ptr->positionCounter += delta;
    return d_ptr->positionCounter;
}

double IAxisInterface::maxPosition()
{
    return toSiPosition(d_ptr->maxPosition);
}

double IAxisInterface::minPosition()
{
    return toSiPosition(d_ptr->minPosition);
}

double IAxisInterface::maxVelocity()
{
    return d_ptr->siUnits->toVelocityUnit(d_ptr->maxVelocity);
}

double IAxisInterface::maxAcceleration()
{
    return d_ptr->siUnits->toAccelerationUnit(d_ptr->maxAcceleration);
}

void IAxisInterface::setProperties(const ptree& properties)
{
    const IDeviceInterface* dev = device();
    const std::string axis = "Axis " + (dev ? dev->getName() : std::string());

    // The fields have no initial values, so a new one must be set here before it is used.
    CAxisKeys keys;
    keys.revolutionsPerMeter = readFactor(properties, "RevolutionsPerMeter", 1000.0, axis);
    const auto maxPosition = properties.get_optional<std::int32_t>("MaxPosition");
    keys.hasMaxPosition = maxPosition.has_value();
    keys.maxPosition = maxPosition.value_or(kInt32Max);
    const auto minPosition = properties.get_optional<std::int32_t>("MinPosition");
    keys.hasMinPosition = minPosition.has_value();
    keys.minPosition = minPosition.value_or(0);
    keys.maxVelocity = readUnsigned(properties, "MaxVelocity").value_or(kInt32Max);
    keys.maxAcceleration = readUnsigned(properties, "MaxAcceleration").value_or(kInt32Max);
    // Falls back on the acceleration limit, which therefore has to be read first.
    keys.quickStopDeceleration =
        readUnsigned(properties, "QuickStopDeceleration").value_or(keys.maxAcceleration);
    keys.polarity = properties.get<std::int32_t>("PositionPolarity", 1);
    if (keys.polarity != 1 && keys.polarity != -1)
        throwConfiguration(axis + ": PositionPolarity must be 1 or -1, not " +
                           toText(keys.polarity));
    keys.positionOffset = properties.get<std::int32_t>("PositionOffset", 0);
    keys.posUnitsPerRevolution = readFactor(properties, "PositionUnitsPerRevolution",
                                            kDefaultPosUnitsPerRevolution, axis);
    keys.accelUnitsPerRPSperS = readFactor(properties, "AccelerationUnitsPerRPSperS",
                                           kDefaultAccelUnitsPerRPSperS, axis);
    // A readable VelocityUnitsPerRPM wins, and the two older-style keys of the other branch are
    // then not looked at.
    if (properties.get_optional<double>("VelocityUnitsPerRPM")) {
        keys.velocityUnitsPerRPM = readFactor(properties, "VelocityUnitsPerRPM", 1.0, axis);
    } else {
        const double perRevolution = readFactor(properties, "VelocityUnitsPerRevolution",
                                                kDefaultVelocityUnitsPerRevolution, axis);
        const double timeUnits =
            readFactor(properties, "TimeUnitsPerMinute", kDefaultTimeUnitsPerMinute, axis);
        // One rpm is one revolution per minute: 1000 units per revolution and 60 time units per
        // minute give about 16.67 units per rpm.
        keys.velocityUnitsPerRPM = perRevolution / timeUnits;
        // Two valid factors can still overflow to infinity or underflow to zero when divided, so
        // the quotient needs its own check.
        if (!(std::isfinite(keys.velocityUnitsPerRPM) && keys.velocityUnitsPerRPM > 0.0))
            throwConfiguration(axis + ": VelocityUnitsPerRevolution / TimeUnitsPerMinute gives " +
                               toText(keys.velocityUnitsPerRPM) +
                               " velocity units per rpm, not a finite positive number");
    }
    keys.absoluteEncoder = properties.get<bool>("AxisFlags.<xmlattr>.AbsoluteEncoder", false);

    // With polarity -1 the stored maximum is the smaller counter value: limits 0 and 1000 without
    // an offset are stored as 0 and -1000.
    const std::int32_t storedMax = storedLimit(keys.maxPosition, keys.hasMaxPosition,
                                               keys.polarity, keys.positionOffset, "MaxPosition",
                                               axis);
    const std::int32_t storedMin = storedLimit(keys.minPosition, keys.hasMinPosition,
                                               keys.polarity, keys.positionOffset, "MinPosition",
                                               axis);

    IHomingInterface* homing = d_ptr->homingInterface;
    int homingPriority = 0;
    int homingMethod = IHomingInterface::INVALID_HOMING_METHOD;
    if (homing) {
        // A missing key keeps the homing interface's present value, whereas the axis keys above
        // return to fixed defaults.
        homingPriority = properties.get<std::int32_t>("HomingPriority", homing->homingPriority());
        homingMethod =
            properties.get<std::int32_t>("HomingMethod", homing->defaultHomingMethod());
    }

    // Everything is valid: apply. The converter is updated in place, never
    // replaced, because pumps keep pointers to it.
    d_ptr->revolutionsPerMeter = keys.revolutionsPerMeter;
    d_ptr->maxVelocity = keys.maxVelocity;
    d_ptr->maxAcceleration = keys.maxAcceleration;
    d_ptr->quickStopDeceleration = keys.quickStopDeceleration;
    // Lossless, as only 1 and -1 got past the check above.
    d_ptr->polarity = static_cast<std::int8_t>(keys.polarity);
    d_ptr->positionOffset = static_cast<std::int32_t>(keys.positionOffset);
    d_ptr->maxPosition = storedMax;
    d_ptr->minPosition = storedMin;
    if (homing) {
        homing->setHomingPriority(homingPriority);
        homing->setDefaultHomingMethod(homingMethod);
    }
    d_ptr->axisFlags.setAbsoluteEncoder(keys.absoluteEncoder);

    CAxisSiUnits& units = *d_ptr->siUnits;
    // These setters throw on a bad factor, but readFactor and the quotient check have already
    // ruled that out, so the update is not cut short here.
    units.setDevPosUnitsPerRevolution(keys.posUnitsPerRevolution);
    units.setDevVelocityUnitsPerRPM(keys.velocityUnitsPerRPM);
    units.setDevAccelUnitsPerRevPerSquareSecond(keys.accelUnitsPerRPSperS);
    // Each call returns the client units to millimetres, so a unit chosen earlier has to be set
    // again afterwards.
    units.setPositionUnit(kMillimetre);
    units.setVelocityUnit(kMillimetre);
    units.setAccelerationUnit(kMillimetre);
}

double IAxisInterface::quickStopDeceleration() const
{
    return d_ptr->quickStopDeceleration;
}

bool IAxisInterface::isPositionReferencedToHome() const
{
    // The base goes by the encoder flag alone and does not ask the homing interface.
    return d_ptr->axisFlags.hasAbsoluteEncoder();
}

double IAxisInterface::adjustSiVelocity(double velocity)
{
    // Polarity is applied on the way out and again on the way back, so the sign survives and only
    // the rounding remains.
    return toSiVelocity(toDeviceVelocity(velocity));
}

double IAxisInterface::adjustSiAcceleration(double acceleration)
{
    const CAxisSiUnits& units = *d_ptr->siUnits;
    // No polarity enters here, as device accelerations are unsigned magnitudes.
    return units.toAccelerationUnit(std::floor(units.toDeviceAccelerationUnit(acceleration) + 0.5));
}

const CAxisFlags& IAxisInterface::axisFlags() const
{
    return d_ptr->axisFlags;
}

const CAxisSiUnits* IAxisInterface::readSiUnits() const
{
    return d_ptr->siUnits.get();
}

double IAxisInterface::minAbsoluteVelocity()
{
    // setProperties does not read this limit or the minimum acceleration; they keep the private
    // part's 0 and 1 unless a driver fills them.
    return d_ptr->siUnits->toVelocityUnit(d_ptr->minAbsoluteVelocity);
}

double IAxisInterface::minAcceleration()
{
    return d_ptr->siUnits->toAccelerationUnit(d_ptr->minAcceleration);
}

void IAxisInterface::setTravelRange(double minimum, double maximum)
{
    // toDevicePosition refuses what does not fit 32 bits, so nothing wraps.
    const auto low = static_cast<std::int32_t>(toDevicePosition(minimum));
    const auto high = static_cast<std::int32_t>(toDevicePosition(maximum));
    // Stored only after both ends have converted, so a refused end leaves the old range whole.
    // With polarity -1 the lower position has the larger counter value.
    d_ptr->minPosition = low;
    d_ptr->maxPosition = high;
}

double IAxisInterface::travelRange()
{
    return std::fabs(maxPosition() - minPosition());
}

void IAxisInterface::throwIfVelocityOutOfRange(double velocity, double minimum, double maximum)
{
    // The margin scales with the larger magnitude: at a limit of 100, 100.0005 passes and 100.01
    // does not. At a limit of 0 it shrinks with the velocity itself, so even a tiny overshoot is
    // refused.
    const bool below =
        minimum - velocity > std::max(std::fabs(minimum), std::fabs(velocity)) * kRelativeTolerance;
    const bool above =
        velocity - maximum > std::max(std::fabs(maximum), std::fabs(velocity)) * kRelativeTolerance;
    // Not-a-number and infinity slip through both comparisons.
    if (!below && !above && std::isfinite(velocity))
        return;
    const IDeviceInterface* dev = device();
    throwLoggedRange<CVelocityOutOfRangeException>(
        "COutOfRangeException", minimum, velocity, maximum,
        "Cannot move " + (dev ? dev->getName() : std::string()) + " due velocity out of range.");
}

} // namespace Orx
