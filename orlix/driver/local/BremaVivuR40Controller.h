// A local controller channel for a board whose PWM output stage has a
// separate enable line: besides running the loop it switches a digital
// output channel on and off with the channel's enable state, always before
// the loop is enabled and before it is disabled.
#pragma once

#include "orlix/driver/local/LocalControllerChannel.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CBremaVivuR40Controller : public CLocalControllerChannel
{
public:
    // Without enable line until setProperties.
    CBremaVivuR40Controller(const std::string& name, std::shared_ptr<IControlLoop> loop);
    ~CBremaVivuR40Controller() override;

    // Keeps the entry, then "PwmOutputEnable": a name in
    // CDigitalOutChannel::NameServer (its look-up error otherwise).
    void setProperties(const boost::property_tree::ptree& properties) override;
    // The enable line first (inverted when the channel says so), then the
    // loop. Once the environment has released the line, enabling throws
    // CDeviceAccessException and changes nothing; disabling still disables
    // the loop.
    void setEnabled(bool enabled) override;
};

} // namespace Orx
