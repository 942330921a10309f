// A two-quadrant output whose magnitude is the PWM duty cycle of a digital
// output channel in percent, truncated toward zero within [0, 100]. init()
// puts the channel into PWM mode.
#pragma once

#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CPWMTwoQuadrantLoopOut : public CAbstractTwoQuadrantLoopOut
{
public:
    // The digital-out keys of the base, then "Channel": a name in
    // CDigitalOutChannel::NameServer (a CConfigurationException otherwise, as
    // for the device).
    explicit CPWMTwoQuadrantLoopOut(const boost::property_tree::ptree& properties);
    ~CPWMTwoQuadrantLoopOut() override;

    // Starts the channel's PWM; CDeviceAccessException once the channel was
    // released.
    void init() override;

protected:
    // CDeviceAccessException once the channel was released.
    void writeOuputChannel(double magnitude) override;
};

} // namespace Orx
