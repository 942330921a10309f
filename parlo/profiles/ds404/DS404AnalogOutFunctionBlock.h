// The analog output block of a CiA 404 device: output process and field
// values by data type, the outputs' configuration by SDO and their on/off
// switch. No operation checks the channel against the count: the node's
// answer decides.
#pragma once

#include "parlo/profiles/ds404/DS404FunctionBlock.h"

namespace Zub {

class PARLO_EXPORT CDS404AnalogOutFunctionBlock : public CDS404FunctionBlock
{
public:
    CDS404AnalogOutFunctionBlock(CDS404MeasurementDevice* device, eProfileDataTypes dataType,
                                 unsigned char channels);
    ~CDS404AnalogOutFunctionBlock() override;

    // x300h, through the image, sent at once.
    int writePV(unsigned char channel, int value);
    int writePV(unsigned char channel, float value);
    int readPV(unsigned char channel, int* value);
    int readPV(unsigned char channel, float* value);
    // x330h, through the image, sent at once.
    int writeFV(unsigned char channel, int value);
    int writeFV(unsigned char channel, float value);
    // x341h; the value is passed by value, so a read only tells its result.
    int accessFaultFV(unsigned char channel, int value, eDataAccessType access);
    int accessFaultFV(unsigned char channel, float value, eDataAccessType access);
    // By SDO: 6301h, 6302h, 6310h, 6340h.
    int accessPhysicalUnitPV(unsigned char channel, unsigned int& value, eDataAccessType access);
    int accessDecimalDigitsPV(unsigned char channel, unsigned char& value, eDataAccessType access);
    int accessOutputType(unsigned char channel, unsigned short& value, eDataAccessType access);
    int accessFaultMode(unsigned char channel, unsigned char& value, eDataAccessType access);
    // 6312h, one byte, through the image (the write sent at once); a read
    // sets the flag only on success.
    int writeOn(unsigned char channel, bool on);
    int readOn(unsigned char channel, bool& on);
    int getNoOfChannels(unsigned char& channels) const;

    // Bits 24-31, 16-23 and 8-15 of a physical-unit value.
    static void getPhysicalUnitObjectEntries(unsigned int unit, unsigned char& prefix, unsigned char& numerator,
                                             unsigned char& denominator);
};

} // namespace Zub
