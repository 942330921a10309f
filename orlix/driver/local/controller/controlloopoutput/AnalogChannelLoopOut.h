// Writes the control value to an analog output channel, clamped to the
// channel's output limits. The channel is not owned: when the environment
// releases it, the output forgets it and refuses further values.
#pragma once

#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>

namespace Orx {

class CAnalogOutChannel;
class CAnalogChannelLoopOutPrivate;

class ORLIX_LOCAL_EXPORT CAnalogChannelLoopOut : public ILoopOut
{
public:
    // "Channel": a name in CAnalogOutChannel::NameServer (a
    // CConfigurationException otherwise, which says whether no object bears
    // the name or one of another kind).
    explicit CAnalogChannelLoopOut(const boost::property_tree::ptree& properties);
    // channel may be null: an unbound output, which refuses values with
    // CNullPointerException.
    explicit CAnalogChannelLoopOut(CAnalogOutChannel* channel = nullptr);
    ~CAnalogChannelLoopOut() override;

    // Under the output's lock. CDeviceAccessException once the channel was
    // released; the channel's own errors pass.
    void writeOutputValue(double value) override;

    // Binds another channel (null unbinds).
    void setAnalogOutputChannel(CAnalogOutChannel* channel);

private:
    std::unique_ptr<CAnalogChannelLoopOutPrivate> d;
};

} // namespace Orx
