// A SYS TEC VivuR40 I/O module: a CiA 401 device whose functionalities come
// from its configuration object 2000h instead of its device type, with four
// PWM analog outputs.
#pragma once

#include "parlo/profiles/ds401/DS401GenericIoDevice.h"

namespace Zub {
namespace SysTec {

class PARLO_EXPORT CVivuR40 : public CDS401GenericIoDevice
{
public:
    explicit CVivuR40(CRemoteDevice* device);
    ~CVivuR40() override;

    // Reads 2000h sub 0 and sets up digital inputs, digital outputs, analog
    // inputs and analog outputs as its value says (none for 7 and above);
    // the functionalities' own results are not examined. 0 or the read's
    // failure.
    int setupFunctionalities() override;
    // Analog outputs are the module's PWM outputs; the rest the generic ones.
    CDS401Functionality* createFunctionalityObject(eDS401FunctionalityId id) override;

private:
    // Creates the functionality when its slot is empty, and inits it.
    void setupSingleFunctionality(eDS401FunctionalityId id);
};

// Four PWM outputs: duty values in 6500h, periods in 6510h, sub-index
// channel + 1; no probing.
class PARLO_EXPORT CVivuR40AnalogOutFunctionality : public CDS401AnalogOutFunctionality
{
public:
    // The shortest PWM period the module takes, in microseconds.
    static constexpr unsigned short PWM_PERIOD_MIN = 43;
    static constexpr unsigned char CHANNELS = 4;

    explicit CVivuR40AnalogOutFunctionality(CLogicalDevice* device);
    ~CVivuR40AnalogOutFunctionality() override;

    int init() override;
    // Negative values give 0; truncated toward zero, the low 16 bits to
    // 6500h, sent at once while mapped and operational. -513 beyond channel 3.
    int writeOutput(unsigned char channel, double value) override;
    // 6500h by SDO, unsigned 16 bits, stored also when the read failed.
    // -513 beyond channel 3, -22 for a null value.
    int readOutput(unsigned char channel, double* value) override;
    // 6510h; -513 for a period below PWM_PERIOD_MIN or beyond channel 3.
    int writePwmPeriod(unsigned char channel, unsigned short microseconds);
};

} // namespace SysTec
} // namespace Zub
