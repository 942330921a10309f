// The actual value of an analog input channel. The input does not read the
// channel in the loop cycle: it keeps the channel's last value, refreshed on
// the thread that reports each new value (channel event 1), and the cycle
// takes that stored value. A separate value lock, never the element lock,
// guards it, so a device thread never waits for a loop.
//
// The input leaves its channel's listener set when it is destroyed or bound
// to another channel. When the environment releases the channel first, the
// input forgets it and reads NaN from then on.
#pragma once

#include "orlix/driver/local/controller/common/ILoopIn.h"
#include "zub/EventListener.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>

namespace Orx {

class CAnalogInChannel;
class CAnalogChannelLoopInPrivate;

class ORLIX_LOCAL_EXPORT CAnalogChannelLoopIn : public ILoopIn, public Zub::IEventListener
{
public:
    // "Channel": a name in CAnalogInChannel::NameServer (a
    // CConfigurationException otherwise, which says whether no object bears
    // the name or one of another kind).
    explicit CAnalogChannelLoopIn(const boost::property_tree::ptree& properties);
    // channel may be null: an unbound input.
    explicit CAnalogChannelLoopIn(CAnalogInChannel* channel = nullptr);
    ~CAnalogChannelLoopIn() override;

    // The stored value: 0.0 until the first event or init(), NaN once the
    // channel was released.
    double readInputValue() override;
    // Stores the channel's value. CNullPointerException without a channel,
    // CDeviceAccessException once it was released.
    void init() override;
    // Event 1 stores the channel's value; other events are ignored.
    void deviceEvent(int event) override;

    // Listens to channel instead of the channel bound so far; null throws
    // CNullPointerException and changes nothing.
    void setAnalogInputChannel(CAnalogInChannel* channel);

private:
    void bindChannel(CAnalogInChannel* channel);

    std::unique_ptr<CAnalogChannelLoopInPrivate> d;
};

} // namespace Orx
