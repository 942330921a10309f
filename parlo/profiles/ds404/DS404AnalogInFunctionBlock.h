// The analog input block of a CiA 404 device: field and process values by
// data type, the inputs' configuration by SDO and their status. Every
// operation refuses a channel at or beyond the block's count with -22 before
// any access.
#pragma once

#include "parlo/profiles/ds404/DS404FunctionBlock.h"

namespace Zub {

class PARLO_EXPORT CDS404AnalogInFunctionBlock : public CDS404FunctionBlock
{
public:
    CDS404AnalogInFunctionBlock(CDS404MeasurementDevice* device, eProfileDataTypes dataType, unsigned char channels);
    ~CDS404AnalogInFunctionBlock() override;

    // x100h, through the image.
    int readFV(unsigned char channel, int& value);
    int readFV(unsigned char channel, float& value);
    // x130h, through the image.
    int readPV(unsigned char channel, int& value);
    int readPV(unsigned char channel, float& value);
    // x103h and x133h, through the image.
    int accessInterruptDeltaFV(unsigned char channel, int& value, eDataAccessType access);
    int accessInterruptDeltaFV(unsigned char channel, float& value, eDataAccessType access);
    int accessInterruptDeltaPV(unsigned char channel, int& value, eDataAccessType access);
    int accessInterruptDeltaPV(unsigned char channel, float& value, eDataAccessType access);
    // By SDO: 6110h, 6112h, 6131h, 6132h.
    int accessSensorType(unsigned char channel, unsigned short& value, eDataAccessType access);
    int accessOperatingMode(unsigned char channel, unsigned char& value, eDataAccessType access);
    int accessPhysicalUnitPV(unsigned char channel, unsigned int& value, eDataAccessType access);
    int accessDecimalDigitsPV(unsigned char channel, unsigned char& value, eDataAccessType access);
    // 6150h, through the image.
    int readStatus(unsigned char channel, unsigned char& status);
    // "cali" into 6111h by SDO.
    int startAutoCalibration(unsigned char channel);
    int getNoOfChannels(unsigned char& channels) const;

    // Bits 24-31, 16-23 and 8-15 of a physical-unit value.
    static void getPhysicalUnitObjectEntries(unsigned int unit, unsigned char& prefix, unsigned char& numerator,
                                             unsigned char& denominator);

    // Event 1 for the field and process values of every data type.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;
};

} // namespace Zub
