// The stand-alone simulated analog-output device: a simulated device base and
// the simulated outputs of CSimAnalogOut under one name. Connecting and
// disconnecting change no value.
#pragma once

#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"
#include "orlix/driver/sim/SimDeviceInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimAnalogOutDevice : public CSimDeviceInterface, public CSimAnalogOut
{
public:
    explicit CSimAnalogOutDevice(const std::string& name);
    ~CSimAnalogOutDevice() override;
};

} // namespace Orx
