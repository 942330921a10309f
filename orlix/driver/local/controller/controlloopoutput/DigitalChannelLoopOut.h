// Switches a digital output channel: on for every control value but 0 (NaN
// switches on), off for 0. The channel is not owned: when the environment
// releases it, the output forgets it and refuses further values.
#pragma once

#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>

namespace Orx {

class CDigitalOutChannel;
class CDigitalChannelLoopOutPrivate;

class ORLIX_LOCAL_EXPORT CDigitalChannelLoopOut : public ILoopOut
{
public:
    // "Channel": a name in CDigitalOutChannel::NameServer (a
    // CConfigurationException otherwise, which says whether no object bears
    // the name or one of another kind).
    explicit CDigitalChannelLoopOut(const boost::property_tree::ptree& properties);
    // channel may be null: an unbound output, which refuses values with
    // CNullPointerException.
    explicit CDigitalChannelLoopOut(CDigitalOutChannel* channel = nullptr);
    ~CDigitalChannelLoopOut() override;

    // Under the output's lock. CDeviceAccessException once the channel was
    // released; the channel's own errors pass.
    void writeOutputValue(double value) override;

private:
    std::unique_ptr<CDigitalChannelLoopOutPrivate> d;
};

} // namespace Orx
