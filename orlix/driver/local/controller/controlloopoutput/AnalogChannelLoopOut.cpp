/*
 * Passes the control value of a loop to an analog output channel. The private object holds the
 * channel binding, which the constructors set up and setAnalogOutputChannel replaces;
 * writeOutputValue resolves it anew on each call, under the element guard.
 */
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOut.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "orlix/driver/local/controller/controlloopoutput/ChannelLoopOut_p.h"

#include <string>

namespace Orx {

class CAnalogChannelLoopOutPrivate : public CChannelLoopOutPrivate<CAnalogOutChannel>
{
public:
    using CChannelLoopOutPrivate::CChannelLoopOutPrivate;
};

// The name is looked up before the delegated constructor runs, so a failed lookup throws before
// any binding exists.
CAnalogChannelLoopOut::CAnalogChannelLoopOut(const boost::property_tree::ptree& properties)
    : CAnalogChannelLoopOut(
          lookupLoopObject(CAnalogOutChannel::NameServer, properties, "Channel",
                           "an analog output channel"))
{
}

CAnalogChannelLoopOut::CAnalogChannelLoopOut(CAnalogOutChannel* channel)
    : d(std::make_unique<CAnalogChannelLoopOutPrivate>(this, "Orx::CAnalogChannelLoopOut"))
{
    d->channel.bind(channel);
}

CAnalogChannelLoopOut::~CAnalogChannelLoopOut() = default;

// The guard stays held until the channel write has returned, so another holder of this element's
// guard waits for it.
void CAnalogChannelLoopOut::writeOutputValue(double value)
{
    CControlLoopElementGuard guard(this);
    d->channel.use().safeWriteOutput(value);
}

void CAnalogChannelLoopOut::setAnalogOutputChannel(CAnalogOutChannel* channel)
{
    d->channel.bind(channel);
}

} // namespace Orx
