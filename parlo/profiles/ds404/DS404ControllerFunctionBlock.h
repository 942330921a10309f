// The controller block of a CiA 404 device: actual value and set points by
// data type, control value, manual value, enable, control byte and status.
// Every operation refuses a channel at or beyond the block's count with -22
// before any access; all go through the image, writes sent at once.
#pragma once

#include "parlo/profiles/ds404/DS404Bits.h"
#include "parlo/profiles/ds404/DS404FunctionBlock.h"

namespace Zub {

class PARLO_EXPORT CDS404ControllerFunctionBlock : public CDS404FunctionBlock
{
public:
    CDS404ControllerFunctionBlock(CDS404MeasurementDevice* device, eProfileDataTypes dataType,
                                  unsigned char channels);
    ~CDS404ControllerFunctionBlock() override;

    // x400h, x401h.
    int readActualValue(unsigned char channel, int& value);
    int readActualValue(unsigned char channel, float& value);
    int readEffectiveSetpoint(unsigned char channel, int& value);
    int readEffectiveSetpoint(unsigned char channel, float& value);
    // x402h, x403h.
    int writeSetpoint1(unsigned char channel, int value);
    int writeSetpoint1(unsigned char channel, float value);
    int writeSetpoint2(unsigned char channel, int value);
    int writeSetpoint2(unsigned char channel, float value);
    // 6410h, 6412h: signed 16 bits whatever the data type.
    int readControlValue(unsigned char channel, short& value);
    int writeManualControlValue(unsigned char channel, short value);
    // 6422h, one byte.
    int writeEnabled(unsigned char channel, bool enabled);
    // 6425h, one byte.
    int readControlByte(unsigned char channel, DS404::CControlByte& control);
    int writeControlByte(unsigned char channel, DS404::CControlByte& control);
    // 6427h, two bytes.
    int readStatus(unsigned char channel, DS404::CStatusWord& status);
    unsigned char channelCount() const;

    // Event 1 for the actual value of every data type, 2 for the control value.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;
};

} // namespace Zub
