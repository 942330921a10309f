// The inputs and outputs of an LED array beside its LEDs, under the SDK's
// device-side I/O interfaces, each registered as the device name followed by
// "AnalogIn", "DigitalIn" or "DigitalOut". Every device access goes through
// the array's model (its device lock and object dictionary).
//
// Inputs are not read on request: the array's polling calls pollInputs,
// which reads the array, keeps the values under the device lock and then
// tells the bound channel objects of each change (event 1). Outputs are
// written through; their byte is read from the array once, on first use.
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"

#include <cstdint>
#include <string>

namespace Orx {

class ILedArrayInterface;

// Three 16-bit signed inputs, 6401h sub 1 to 3; input 0 is the temperature.
class CLedArrayAnalogIn : public IAnalogInInterface
{
public:
    CLedArrayAnalogIn(ILedArrayInterface* model, const std::string& deviceName);
    ~CLedArrayAnalogIn() override;

    // The last polled value; a channel of 3 or more throws std::range_error.
    double readInput(unsigned char channel) override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    void pollInputs();

private:
    ILedArrayInterface* m_model;
    std::int16_t m_values[3] = {0, 0, 0};
};

// Sixteen inputs, bit n of 6100h sub 1; 8 temperature warning, 9 over
// temperature, 10 cover, 11 plate.
class CLedArrayDigitalIn : public IDigitalInInterface
{
public:
    CLedArrayDigitalIn(ILedArrayInterface* model, const std::string& deviceName);
    ~CLedArrayDigitalIn() override;

    // False for a channel of 16 or more.
    bool isOn(unsigned char channel) const override;
    std::uint32_t getInputs() const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;
    void pollInputs();

private:
    ILedArrayInterface* m_model;
    std::uint32_t m_inputs = 0;
};

// Eight outputs, bit n of 6200h sub 1.
class CLedArrayDigitalOut : public IDigitalOutInterface
{
public:
    CLedArrayDigitalOut(ILedArrayInterface* model, const std::string& deviceName);
    ~CLedArrayDigitalOut() override;

    // A channel of 8 or more throws std::range_error and writes nothing.
    void writeOutput(unsigned char channel, bool on) override;
    // New byte: (kept byte AND NOT mask) OR values, low 8 bits; kept only
    // once written.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;
    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

private:
    void loadOutputs() const;

    ILedArrayInterface* m_model;
    // Kept under the device lock.
    mutable std::uint8_t m_outputs = 0;
    mutable bool m_loaded = false;
};

} // namespace Orx
