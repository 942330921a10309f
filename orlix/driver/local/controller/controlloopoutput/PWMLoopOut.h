// Drives a digital output channel by pulse-width modulation: the control
// value is the duty cycle in percent, truncated toward zero within [0, 100].
// init() puts the channel into PWM mode; nothing switches it back. The
// channel is not owned: when the environment releases it, the output
// forgets it and refuses further values.
#pragma once

#include "orlix/driver/local/controller/common/ILoopOut.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>

namespace Orx {

class CDigitalOutChannel;
class CPWMLoopOutPrivate;

class ORLIX_LOCAL_EXPORT CPWMLoopOut : public ILoopOut
{
public:
    // "Channel": a name in CDigitalOutChannel::NameServer (a
    // CConfigurationException otherwise, which says whether no object bears
    // the name or one of another kind).
    explicit CPWMLoopOut(const boost::property_tree::ptree& properties);
    // channel may be null: an unbound output, which refuses values (and
    // initialisation) with CNullPointerException.
    explicit CPWMLoopOut(CDigitalOutChannel* channel = nullptr);
    ~CPWMLoopOut() override;

    // Under the output's lock. CDeviceAccessException once the channel was
    // released; the channel's own errors pass.
    void writeOutputValue(double value) override;
    // Starts the channel's PWM. Errors as for writeOutputValue.
    void init() override;

private:
    std::unique_ptr<CPWMLoopOutPrivate> d;
};

} // namespace Orx
