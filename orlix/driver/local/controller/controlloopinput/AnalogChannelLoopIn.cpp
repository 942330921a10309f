#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopIn.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/driver/local/controller/common/BoundIoChannel_p.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"
#include "zub/Guard.h"
#include "zub/Mutex.h"

#include <limits>
#include <string>

namespace Orx {

namespace {
// The channel event of a new input value.
constexpr int NewInputValueEvent = 1;
} // namespace

class CAnalogChannelLoopInPrivate
{
public:
    // Guards the cached value and the binding; held while the channel is read.
    Zub::CMutex valueLock;
    CBoundIoChannel<CAnalogInChannel, Zub::CMutex> channel{valueLock, "Orx::CAnalogChannelLoopIn"};
    double cachedValue = 0.0;
};

CAnalogChannelLoopIn::CAnalogChannelLoopIn(const boost::property_tree::ptree& properties)
    : CAnalogChannelLoopIn(
          lookupLoopObject(CAnalogInChannel::NameServer, properties, "Channel",
                           "an analog input channel"))
{
}

CAnalogChannelLoopIn::CAnalogChannelLoopIn(CAnalogInChannel* channel)
    : d(std::make_unique<CAnalogChannelLoopInPrivate>())
{
    // A channel on its way out waits, in its destructor, for a call of this
    // input that is under way; then nothing reaches the input any more.
    d->channel.setReleaseHook(
        [this](CAnalogInChannel& dying) { dying.removeEventListenerAndWait(this); });
    if (channel)
        bindChannel(channel);
}

CAnalogChannelLoopIn::~CAnalogChannelLoopIn()
{
    CAnalogInChannel* channel = nullptr;
    {
        Zub::CGuard guard(d->valueLock);
        channel = d->channel.get();
    }
    // Outside the value lock: an event under way needs it to finish.
    if (channel)
        channel->removeEventListenerAndWait(this);
}

double CAnalogChannelLoopIn::readInputValue()
{
    Zub::CGuard guard(d->valueLock);
    if (d->channel.isReleased())
        return std::numeric_limits<double>::quiet_NaN();
    return d->cachedValue;
}

void CAnalogChannelLoopIn::init()
{
    Zub::CGuard guard(d->valueLock);
    d->cachedValue = d->channel.use().readInput();
}

void CAnalogChannelLoopIn::deviceEvent(int event)
{
    if (event != NewInputValueEvent)
        return;
    Zub::CGuard guard(d->valueLock);
    if (CAnalogInChannel* channel = d->channel.get())
        d->cachedValue = channel->readInput();
}

void CAnalogChannelLoopIn::setAnalogInputChannel(CAnalogInChannel* channel)
{
    CNullPointerException::throwIfNull(channel, "Orx::CAnalogChannelLoopIn needs a channel");
    CAnalogInChannel* previous = nullptr;
    {
        Zub::CGuard guard(d->valueLock);
        previous = d->channel.get();
    }
    if (previous == channel)
        return;
    if (previous)
        previous->removeEventListenerAndWait(this);
    bindChannel(channel);
}

void CAnalogChannelLoopIn::bindChannel(CAnalogInChannel* channel)
{
    d->channel.bind(channel);
    channel->addEventListener(this);
}

} // namespace Orx
