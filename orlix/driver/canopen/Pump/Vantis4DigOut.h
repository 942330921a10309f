// The digital outputs of the fourth-generation pump: the drive's standard
// output word (60FEh sub 1), of which bits 1 to 4 travel also as a voltage
// on the drive's first analog output (3182h sub 1), coded by the hardware
// revision of the pump's configuration word.
#pragma once

#include "orlix/driver/canopen/Axis/DS402DigitalOut.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>

namespace Orx {

class CVantis4Axis;

class ORLIX_CANOPEN_EXPORT CVantis4DigOut : public CDS402StandardDigitalOut
{
public:
    explicit CVantis4DigOut(CVantis4Axis* axis);
    ~CVantis4DigOut() override;

    // Under the device lock: the word to 60FEh when the mask has bits
    // outside 1-4, the voltage when it has any of them; the shadow follows
    // only a write that went through.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    // Reads the word and the voltage once; a failure leaves it to the next read.
    void initializeShadowRegister();

    // The voltage (mV) of bits 1-4 of a word, and back.
    static std::int32_t multiplexVoltageRev0(std::uint32_t word);
    static std::int32_t multiplexVoltageRev1(std::uint32_t word);
    static std::uint32_t multiplexBitsRev0(std::int32_t millivolts);
    static std::uint32_t multiplexBitsRev1(std::int32_t millivolts);

private:
    int revision() const;

    CVantis4Axis* m_axis;
    // Guarded by the device lock.
    std::uint32_t m_shadow = 0;
    bool m_shadowValid = false;
};

} // namespace Orx
