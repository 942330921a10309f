// How a client program, the configuration or another simulated device sets
// the values that a simulated analog input returns.
#pragma once

#include "orlix/driver/sim/orlix_sim_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_SIM_EXPORT ISimAnalogInInterface
{
public:
    virtual ~ISimAnalogInInterface();
    virtual void setSimulatedInput(unsigned char channel, double value) = 0;
    // Every channel from "AnalogInValues.Channel<n>"; a channel without a
    // readable number gets 0.0.
    virtual void setInputsFromProperties(const boost::property_tree::ptree& tree) = 0;
};

} // namespace Orx
