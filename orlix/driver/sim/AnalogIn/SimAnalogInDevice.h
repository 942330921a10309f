// The stand-alone simulated analog-input device: a simulated device base and
// 32 simulated analog inputs under one name. Its inputs start at 0.0.
#pragma once

#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"
#include "orlix/driver/sim/SimDeviceInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

namespace Orx {

class ORLIX_SIM_EXPORT CSimAnalogInDevice : public CSimDeviceInterface, public CSimAnalogIn
{
public:
    explicit CSimAnalogInDevice(const std::string& name);
    ~CSimAnalogInDevice() override;

    // Starts the noise timer when the bus is connected, then the bus check.
    void connectToDevice() override;
};

} // namespace Orx
