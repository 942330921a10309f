// A two-quadrant output whose magnitude goes to an analog output channel,
// clamped to the channel's output limits.
#pragma once

#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CAnalogTwoQuadrantLoopOut : public CAbstractTwoQuadrantLoopOut
{
public:
    // The digital-out keys of the base, then "Channel": a name in
    // CAnalogOutChannel::NameServer (a CConfigurationException otherwise, as
    // for the device).
    explicit CAnalogTwoQuadrantLoopOut(const boost::property_tree::ptree& properties);
    ~CAnalogTwoQuadrantLoopOut() override;

protected:
    // CDeviceAccessException once the channel was released.
    void writeOuputChannel(double magnitude) override;
};

} // namespace Orx
