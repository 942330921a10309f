// A digital-I/O valve whose coils are switched with a raised voltage that is
// lowered after a set time: every switch to a position other than the
// switch-off position turns the high-voltage outputs on and arms a timer
// that turns them off again while the position outputs keep their pattern.
// The switch-off position is always driven without high voltage.
#pragma once

#include "orlix/device/valve/DigitalIoValve.h"

namespace Orx {

class CValveWithVoltageDropPrivate;

class ORLIX_DEVICE_EXPORT CValveWithVoltageDrop : public CDigitalIoValve
{
public:
    explicit CValveWithVoltageDrop(const std::string& name);
    // Stops the timer and waits for a lowering under way.
    ~CValveWithVoltageDrop() override;

    // Writes the pattern with the high voltage on (off for the switch-off
    // position) and only then arms or cancels the lowering.
    void switchToPosition(int position) override;
    // Lowers a voltage still high at once and cancels the timer.
    void disconnectFromDevice() override;

    // Value = bit (channel mod 32); mask = the same bit when drive is true,
    // else 0 (the output is then never written).
    void setHighVoltageDigOutChannelNumber(unsigned char channel, bool drive);
    // The bits that belong to the high voltage and their on-level.
    void setHighVoltage(std::uint32_t mask, std::uint32_t value);
    void setSwitchOffPositionIndex(unsigned char position);
    void setVoltageLowerageMsecs(unsigned int milliseconds);
    void enableVoltageDrop(bool enable);
    bool isVoltageDropEnabled() const;

    // The digital-I/O valve's keys, then "VoltageLowerageTime", "HighVoltage"
    // or "DigitalOutHighVoltage", "SwitchOffPositionIndex" and
    // "VoltageDropEnabled".
    void setProperties(const boost::property_tree::ptree& properties) override;

private:
    friend class CValveWithVoltageDropPrivate;
    CValveWithVoltageDropPrivate* d_func();
    const CValveWithVoltageDropPrivate* d_func() const;
};

class ORLIX_DEVICE_EXPORT CValveWithVoltageDropFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
