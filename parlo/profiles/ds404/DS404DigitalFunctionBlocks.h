// The digital input and output blocks of a CiA 404 device: 8-bit states and
// polarities of a channel's group of eight lines (Access8Lines, what the
// drivers use) or of the second set of objects (Access1Line). No channel
// check against a count.
#pragma once

#include "parlo/profiles/ds404/DS404FunctionBlock.h"

namespace Zub {

class PARLO_EXPORT CDS404DigInFunctionBlock : public CDS404FunctionBlock
{
public:
    explicit CDS404DigInFunctionBlock(CDS404MeasurementDevice* device);
    ~CDS404DigInFunctionBlock() override;

    // 6000h / 6020h through the image.
    virtual int readState(unsigned char channel, unsigned char& value, bool lineAccess);
    // 6002h / 6030h by SDO.
    virtual int writePolarity(unsigned char channel, unsigned char value, bool lineAccess);

    // Event 1 for 6000h and 6020h.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;
};

class PARLO_EXPORT CDS404DigOutFunctionBlock : public CDS404FunctionBlock
{
public:
    static const bool Access8Lines;
    static const bool Access1Line;

    CDS404DigOutFunctionBlock(CDS404MeasurementDevice* device, unsigned char lines);
    ~CDS404DigOutFunctionBlock() override;

    // 6200h / 6220h through the image; the write sent at once.
    virtual int readState(unsigned char channel, unsigned char& value, bool lineAccess);
    virtual int writeState(unsigned char channel, unsigned char value, bool lineAccess);
    // 6202h / 6240h by SDO.
    virtual int writePolarity(unsigned char channel, unsigned char value, bool lineAccess);
    virtual unsigned char getNoOfIoLines() const;
};

} // namespace Zub
