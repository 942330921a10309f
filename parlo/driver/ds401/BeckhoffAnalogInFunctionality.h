// The analog inputs of a Beckhoff BK51xx bus coupler: the standard 16-bit
// inputs of 6401h, then the special terminals' channels of 2A00h (5-byte
// terminals) and 2C00h (6-byte terminals), numbered on in this order. A
// special channel is read as its raw 8-byte value; decoding it is the
// caller's business.
#pragma once

#include "parlo/profiles/ds401/DS401AnalogFunctionality.h"

namespace Zub {

class CBeckhoffAnalogInFunctionalityPrivate;

class PARLO_EXPORT CBeckhoffAnalogInFunctionality : public CDS401AnalogInFunctionality
{
public:
    explicit CBeckhoffAnalogInFunctionality(CLogicalDevice* device);
    ~CBeckhoffAnalogInFunctionality() override;

    // Sub 0 of 6401h, 2A00h, 2C00h (4 bytes each) on the pre-operational
    // time-out, up to the first failure; the channel count is the sum of
    // their low bytes. Writes the counts to standard output on success.
    int init() override;
    // Standard channels as the generic inputs; special channels as an
    // unsigned 8-byte value, stored only on success. -513 beyond the channels.
    int readInput(unsigned char channel, double& value) override;

    unsigned int standardChannels() const;
    unsigned int fiveByteChannels() const;
    unsigned int sixByteChannels() const;

private:
    CBeckhoffAnalogInFunctionalityPrivate* d_func() const;
};

} // namespace Zub
