/*
 * Converts between a client's scaled values and the raw values of a controller channel. A set
 * point is unscaled first, then clamped to the raw limits and passed to the derived class; an
 * actual value is read raw and scaled on return. A later change of scaling leaves the raw limits
 * as they are.
 */
#include "orlix/device/io/IControllerChannel.h"

#include <cfloat>
#include <utility>

namespace Orx {

CNameServer<IControllerChannel*> IControllerChannel::NameServer;

// Until a range is set, finite values pass unchanged and infinities are cut to the nearest limit.
IControllerChannel::IControllerChannel() : m_minimumSetpoint(-DBL_MAX), m_maximumSetpoint(DBL_MAX)
{
}

IControllerChannel::IControllerChannel(const std::string& name)
    : IIoChannelInterface(name), IScalable(),
      CNameServerRegistrator<IControllerChannel*>(NameServer, name, this),
      m_minimumSetpoint(-DBL_MAX), m_maximumSetpoint(DBL_MAX)
{
}

IControllerChannel::~IControllerChannel() = default;

void IControllerChannel::writeSetPoint(double value)
{
    writeSetPointUnscaled(clamp(getUnscaledValue(value)));
}

double IControllerChannel::readActualValue()
{
    return getScaledValue(readActualValueUnscaled());
}

void IControllerChannel::setSetpointRange(double minimum, double maximum)
{
    double rawMinimum = getUnscaledValue(minimum);
    double rawMaximum = getUnscaledValue(maximum);
    // A negative scaling factor swaps the ends; the clamp needs them ordered.
    if (rawMaximum < rawMinimum)
        std::swap(rawMinimum, rawMaximum);
    // If unscaling turns 0 into 0 and 10 into -5, the range 0 to 10 is kept as -5 to 0.
    m_minimumSetpoint = rawMinimum;
    m_maximumSetpoint = rawMaximum;
}

void IControllerChannel::safeWriteSetPointUnscaled(double raw)
{
    writeSetPointUnscaled(clamp(raw));
}

double IControllerChannel::minimumSetpoint() const
{
    return getScaledValue(m_minimumSetpoint);
}

double IControllerChannel::maximumSetpoint() const
{
    return getScaledValue(m_maximumSetpoint);
}

double IControllerChannel::clamp(double raw) const
{
    // Not written as raw >= maximum, because that is false for NaN, which would then end at the
    // minimum.
    if (!(raw < m_maximumSetpoint))
        return m_maximumSetpoint;
    return raw > m_minimumSetpoint ? raw : m_minimumSetpoint;
}

} // namespace Orx
