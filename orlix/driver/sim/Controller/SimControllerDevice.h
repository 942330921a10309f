// A simulated controller with 32 control channels. Writing a set point makes
// the actual and the control value equal to it at once; everything else only
// stores or returns per-channel values. Never emits channel events.
#pragma once

#include "orlix/device/io/IControllerInterface.h"
#include "orlix/driver/sim/SimDeviceInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <memory>
#include <string>

namespace Orx {

class CSimControllerDevicePrivate;

class ORLIX_SIM_EXPORT CSimControllerDevice : public CSimDeviceInterface,
                                              public IControllerInterface
{
public:
    static constexpr unsigned short NumberOfChannels = 32;

    explicit CSimControllerDevice(const std::string& name);
    ~CSimControllerDevice() override;

    // Each operation checks the bus first, then the channel number (0 to 31;
    // others throw std::out_of_range and change nothing).
    void writeSetPoint(unsigned char channel, double value) override;
    // Sets the control value whatever the manual-mode flag says.
    void writeManualControlValue(unsigned char channel, double value) override;
    double readSetpoint(unsigned char channel) override;
    double readActualValue(unsigned char channel) override;
    double readControlValue(unsigned char channel) override;
    uint32_t readStatus(unsigned char channel) override;
    void startCalibration(unsigned char channel) override;
    void enableControlLoop(unsigned char channel, bool enable) override;
    void setManualMode(unsigned char channel, bool manual) override;
    bool isControlLoopEnabled(unsigned char channel) override;

    // 32, without bus check.
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

private:
    class CChannelAccess;
    // The bus check, then the channel check (a refused call touches nothing),
    // then the channel under the device's lock for as long as the result lives.
    CChannelAccess admit(unsigned char channel);

    std::unique_ptr<CSimControllerDevicePrivate> d;
};

} // namespace Orx
