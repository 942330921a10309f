// The stand-alone simulated digital-output device: a simulated device base and
// the simulated outputs of CSimDigitalOut under one name. Connecting and
// disconnecting change no value.
#pragma once

#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"
#include "orlix/driver/sim/SimDeviceInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimDigitalOutDevice : public CSimDeviceInterface, public CSimDigitalOut
{
public:
    explicit CSimDigitalOutDevice(const std::string& name);
    ~CSimDigitalOutDevice() override;
};

} // namespace Orx
