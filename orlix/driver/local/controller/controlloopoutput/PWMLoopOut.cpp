/*
 * Drives a digital channel with a duty cycle taken from the control value. Both constructors end
 * in the one that binds the channel. init() must run before the first write, since
 * writeOutputValue() sets only the duty cycle and not the PWM mode.
 */
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOut.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "orlix/driver/local/controller/controlloopoutput/ChannelLoopOut_p.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMDutyCycle_p.h"

#include <string>

namespace Orx {

class CPWMLoopOutPrivate : public CChannelLoopOutPrivate<CDigitalOutChannel>
{
public:
    using CChannelLoopOutPrivate::CChannelLoopOutPrivate;
};

CPWMLoopOut::CPWMLoopOut(const boost::property_tree::ptree& properties)
    : CPWMLoopOut(lookupLoopObject(CDigitalOutChannel::NameServer, properties, "Channel",
                                   "a digital output channel"))
{
}

CPWMLoopOut::CPWMLoopOut(CDigitalOutChannel* channel)
    : d(std::make_unique<CPWMLoopOutPrivate>(this, "Orx::CPWMLoopOut"))
{
    d->channel.bind(channel);
}

CPWMLoopOut::~CPWMLoopOut() = default;

void CPWMLoopOut::writeOutputValue(double value)
{
    CControlLoopElementGuard guard(this);
    // 49.9 is written as 49, -5 as 0 and 130 as 100.
    d->channel.use().safeWritePWMDutyCycle(pwmDutyCycle(value));
}

void CPWMLoopOut::init()
{
    CControlLoopElementGuard guard(this);
    // use() checks the binding first, so an unbound or released channel throws before any mode
    // change.
    d->channel.use().setPWMMode(true);
}

} // namespace Orx
