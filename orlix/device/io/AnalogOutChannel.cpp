/*
 * Turns client values into raw device output and keeps a cache of the client value and the on
 * state. Writing and switching hold the device's access guard from the decision to the cache
 * update, so neither can slip into the middle of the other. A value written while off is only
 * cached; switching on sends it. connectToDevice and updateCache work the other way, from device
 * state into the cache.
 */
#include "orlix/device/io/AnalogOutChannel.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/ScalingInterface.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/ChannelBinding.h"
#include "orlix/device/io/ChannelDevice.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "zub/Diag.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace Orx {

CNameServer<CAnalogOutChannel*> CAnalogOutChannel::NameServer;

namespace {

// a exceeds the bound b beyond a relative 1e-5 of the larger magnitude.
bool exceeds(double a, double b)
{
    // For a bound of 10, 10.00005 passes (0.00005 against about 0.0001) and 10.001 does not. A
    // bound of 0 has practically no tolerance, because the difference then equals the larger
    // magnitude.
    return a - b > std::max(std::fabs(a), std::fabs(b)) * 1e-5;
}

} // namespace

CAnalogOutChannel::CAnalogOutChannel(const std::string& name, IAnalogOutInterface* device,
                                     unsigned short channel)
    : IIoChannelInterface(name), IRemoteIoChannel(device, channel), IScalable(),
      CNameServerRegistrator<CAnalogOutChannel*>(NameServer, name, this),
      // Without configuration the limit is the largest single-precision value.
      m_maxOutput(FLT_MAX)
{
}

CAnalogOutChannel::~CAnalogOutChannel()
{
    // Done here while the cached members still exist.
    withdrawFromDevice();
}

void CAnalogOutChannel::connectToDevice()
{
    IAnalogOutInterface* device = analogOutDevice();
    // The cache holds client units, so the raw device value is scaled before it is stored.
    m_outputValue = getScaledValue(device->readOutput(deviceChannel()));
    m_on = device->isOn(deviceChannel());
}

void CAnalogOutChannel::setProperties(const boost::property_tree::ptree& properties)
{
    IIoChannelInterface::setProperties(properties);
    scaling()->setProperties(properties);
    // An absent limit is reset to its default, so neither the constructor's value nor an earlier
    // configuration survives this call.
    m_maxOutput = properties.get_optional<double>("OutputValueMax").value_or(DBL_MAX);
    m_minOutput = properties.get_optional<double>("OutputValueMin").value_or(0.0);
}

void CAnalogOutChannel::throwOutOfRange(double value, const char* which) const
{
    // The text quotes the client's scaled value, although the comparison that failed was made on
    // the raw one.
    std::ostringstream text;
    text << "The output value " << value << " is " << which
         << " output value of analog channel " << getName();
    throwLogged<std::out_of_range>("std::out_of_range", text.str());
}

void CAnalogOutChannel::writeOutput(double value)
{
    IAnalogOutInterface* device = analogOutDevice();
    CDeviceAcessGuard guard(device->device());
    const double raw = getUnscaledValue(value);
    // Not-a-number and infinities would pass both tolerance tests.
    if (std::isnan(raw) || raw == HUGE_VAL || exceeds(raw, m_maxOutput))
        throwOutOfRange(value, "greater than the maximum");
    if (raw == -HUGE_VAL || exceeds(m_minOutput, raw))
        throwOutOfRange(value, "smaller than the minimum");
    // isOn takes the guard a second time, so the device lock must allow nesting. With the guard
    // held throughout, the state cannot be switched by setOn between this test and the write.
    if (isOn())
        writeUnscaledOutput(raw);
    // Stored only after the device write, so an exception from the device leaves the old cached
    // value and sends no event.
    m_outputValue = value;
    emitEvent(EVENT_OUTPUT_VALUE);
}

double CAnalogOutChannel::getOutputValue() const
{
    return m_outputValue;
}

void CAnalogOutChannel::resetDefaultScaling()
{
    IScalable::resetDefaultScaling();
    // Comes after the client's scaling is dropped, so that the stored entry configures the default
    // scaling.
    scaling()->setProperties(properties());
}

IAnalogOutInterface* CAnalogOutChannel::analogOutDevice() const
{
    return channelDevice<IAnalogOutInterface>(*this, *this);
}

bool CAnalogOutChannel::isOn() const
{
    // m_on is atomic by itself; the guard makes the caller wait for a setOn in progress on another
    // thread, whose device calls come before the new state is stored.
    CDeviceAcessGuard guard(analogOutDevice()->device());
    return m_on;
}

void CAnalogOutChannel::setOn(bool on)
{
    IAnalogOutInterface* device = analogOutDevice();
    CDeviceAcessGuard guard(device->device());
    // The value goes out before the on state, so the output already has its target when it is
    // switched on. A cached 5 survives switching off: the device gets raw 0, getOutputValue still
    // returns 5, and switching on sends the raw equivalent of 5 again.
    writeUnscaledOutput(on ? getUnscaledValue(m_outputValue) : 0.0);
    device->writeOn(deviceChannel(), on);
    m_on = on;
    emitEvent(EVENT_ON_STATE);
}

void CAnalogOutChannel::safeWriteOutput(double value)
{
    const double upper = maxOutputValue();
    const double lower = minOutputValue();
    if (!(upper >= lower))
        LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "Assertion failed: LowerLimit <= UpperLimit");
    // Limits are compared in client units, because the max and min getters scale the raw bounds.
    // Not-a-number fails both comparisons and reaches writeOutput unclamped.
    const double limited = value > upper ? upper : (lower > value ? lower : value);
    writeOutput(limited);
}

double CAnalogOutChannel::maxOutputValue() const
{
    return getScaledValue(m_maxOutput);
}

double CAnalogOutChannel::minOutputValue() const
{
    return getScaledValue(m_minOutput);
}

void CAnalogOutChannel::updateCache(bool on, double raw, bool notify)
{
    const double scaled = getScaledValue(raw);
    const double cached = m_outputValue;
    // Not-a-number counts as a change every time, so repeated updates with it notify again; an
    // equal ordinary value stays silent.
    if (scaled != cached || std::isnan(scaled) || std::isnan(cached)) {
        // Stored before the event, so a listener that calls getOutputValue can already see the new
        // value.
        m_outputValue = scaled;
        if (notify)
            emitEvent(EVENT_OUTPUT_VALUE);
    }
    if (on != m_on) {
        m_on = on;
        if (notify)
            emitEvent(EVENT_ON_STATE);
    }
}

void CAnalogOutChannel::writeUnscaledOutput(double raw)
{
    analogOutDevice()->writeOutput(deviceChannel(), raw);
}

CAnalogOutChannelFactory::CAnalogOutChannelFactory() = default;
CAnalogOutChannelFactory::~CAnalogOutChannelFactory() = default;

std::string CAnalogOutChannelFactory::getTypeName() const
{
    return "Orx::CAnalogOutChannel";
}

IIoChannelInterface*
CAnalogOutChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    const SChannelBinding binding = readChannelBinding(properties);
    // The device is looked up by its configured name, so it must be registered before the channel
    // is created.
    IAnalogOutInterface* device = IAnalogOutInterface::NameServer.lookup(binding.deviceName);
    return new CAnalogOutChannel(binding.channelName, device, binding.channel);
}

} // namespace Orx
