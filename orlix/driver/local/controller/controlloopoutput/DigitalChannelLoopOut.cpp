/*
 * Turns a control value into the on or off state of a digital channel. The properties constructor
 * looks the channel up and delegates to the pointer constructor, so a failed lookup throws before
 * a private part exists.
 */
#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOut.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "orlix/driver/local/controller/controlloopoutput/ChannelLoopOut_p.h"

#include <string>

namespace Orx {

class CDigitalChannelLoopOutPrivate : public CChannelLoopOutPrivate<CDigitalOutChannel>
{
public:
    using CChannelLoopOutPrivate::CChannelLoopOutPrivate;
};

CDigitalChannelLoopOut::CDigitalChannelLoopOut(const boost::property_tree::ptree& properties)
    : CDigitalChannelLoopOut(
          lookupLoopObject(CDigitalOutChannel::NameServer, properties, "Channel",
                           "a digital output channel"))
{
}

CDigitalChannelLoopOut::CDigitalChannelLoopOut(CDigitalOutChannel* channel)
    : d(std::make_unique<CDigitalChannelLoopOutPrivate>(this, "Orx::CDigitalChannelLoopOut"))
{
    d->channel.bind(channel);
}

CDigitalChannelLoopOut::~CDigitalChannelLoopOut() = default;

void CDigitalChannelLoopOut::writeOutputValue(double value)
{
    // Held across use() and the write, because the channel is bound under the same element lock.
    CControlLoopElementGuard guard(this);
    // 0.3 and -2 both switch on; -0.0 equals 0 and switches off.
    d->channel.use().writeOn(value != 0.0);
}

} // namespace Orx
