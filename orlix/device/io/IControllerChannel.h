// The client view of any controller channel: set point with range and
// scaling, actual value, control value, manual mode and loop enable. The
// set-point range is kept raw; set-point writes are clamped into it silently.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IScalable.h"
#include "orlix/device/orlix_device_export.h"

#include <string>

namespace Orx {

class ORLIX_DEVICE_EXPORT IControllerChannel : public IIoChannelInterface,
                                               public IScalable,
                                               public CNameServerRegistrator<IControllerChannel*>
{
public:
    static CNameServer<IControllerChannel*> NameServer;

    // Unnamed: in no name server.
    IControllerChannel();
    explicit IControllerChannel(const std::string& name);
    ~IControllerChannel() override;

    // Clamped into the range, then writeSetPointUnscaled.
    virtual void writeSetPoint(double value);
    virtual double readActualValue();
    // Unclamped: the raw value goes to the device unchanged.
    virtual void writeSetPointUnscaled(double raw) = 0;
    virtual double getSetPoint() = 0;
    virtual double readControlValue() = 0;
    virtual void writeManualControlValue(double value) = 0;
    virtual double readActualValueUnscaled() = 0;
    virtual void setEnabled(bool on) = 0;
    virtual void setManualMode(bool on) = 0;
    virtual bool isControlLoopEnabled() = 0;

    // Both scaled; stored raw with the current scaling, the smaller raw value
    // as the minimum.
    void setSetpointRange(double minimum, double maximum);
    void safeWriteSetPointUnscaled(double raw);
    double minimumSetpoint() const;
    double maximumSetpoint() const;

private:
    // At or above the maximum (or not a number): the maximum; at or below
    // the minimum: the minimum.
    double clamp(double raw) const;

    double m_minimumSetpoint;
    double m_maximumSetpoint;
};

} // namespace Orx
