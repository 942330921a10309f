// The controller channels of a KS Vario multi-channel controller node:
// set points and process values in tenths of the user unit, PID and manual
// control values unscaled, loop on/off and manual mode as bits of a cached
// per-channel control word (25DFh).
#pragma once

#include "orlix/device/io/IControllerInterface.h"
#include "orlix/driver/canopen/CANopenDeviceImpl.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <memory>
#include <string>

namespace Zub {
class CKsVarioCtrl;
}

namespace Orx {

class CControllerKsVarioPrivate;

class ORLIX_CANOPEN_EXPORT CControllerKsVario : public IControllerInterface, public CCANopenDeviceImpl
{
public:
    CControllerKsVario(const std::string& name, Zub::CKsVarioCtrl* controller);
    ~CControllerKsVario() override;

    // Sizes the caches to the channel count; existing entries stay.
    void connectToDevice() override;

    // A channel at or above getNoOfChannels() is refused with code 22 before
    // any cache or bus access. Values that do not fit 16 bits are refused
    // with COutOfRangeException; nothing is sent.
    void writeSetPoint(unsigned char channel, double raw) override;
    void writeManualControlValue(unsigned char channel, double value) override;
    double readSetpoint(unsigned char channel) override;
    double readActualValue(unsigned char channel) override;
    // In manual mode the last manual value written (-1 before one is).
    double readControlValue(unsigned char channel) override;
    unsigned int readStatus(unsigned char channel) override;
    // Not supported by the device: logged, no error.
    void startCalibration(unsigned char channel) override;
    // Bit changes of the cached control word run under the device lock.
    void enableControlLoop(unsigned char channel, bool enable) override;
    void setManualMode(unsigned char channel, bool manual) override;
    bool isControlLoopEnabled(unsigned char channel) override;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    Zub::CLogicalDevice* getCANopenDevice() const override;

private:
    std::unique_ptr<CControllerKsVarioPrivate> d;
};

} // namespace Orx
