/*
 * Turns digital input and output operations into one-byte accesses of CANopen objects. Each
 * operation picks an index from its lineAccess flag and hands it to the base class's
 * accessChannel, which adds one to the channel to get the sub-index. States travel through the
 * process image, while polarities go by SDO.
 */
#include "parlo/profiles/ds404/DS404DigitalFunctionBlocks.h"

#include "parlo/profiles/ds404/DS404FunctionBlock_p.h"

namespace Zub {

using namespace DS404Access;

namespace {

// True picks the first index: writeState on channel 2 with lineAccess true goes to 0x6200
// sub-index 3, with false to 0x6220 sub-index 3.
unsigned short byLineAccess(bool eightLines, unsigned short group, unsigned short single)
{
    return eightLines ? group : single;
}
} // namespace

const bool CDS404DigOutFunctionBlock::Access8Lines = true;
const bool CDS404DigOutFunctionBlock::Access1Line = false;

// The count of 0 does no harm because the accesses here are UNCOUNTED; a COUNTED one would refuse
// every channel. The data type is not used either, since raw accesses give their full index.
CDS404DigInFunctionBlock::CDS404DigInFunctionBlock(CDS404MeasurementDevice* device)
    : CDS404FunctionBlock(
          std::make_unique<CDS404FunctionBlockPrivate>(DS404_DIGITAL_INPUT, device, DS404_DATA_TYPE_INT16, 0))
{
}

CDS404DigInFunctionBlock::~CDS404DigInFunctionBlock() = default;

int CDS404DigInFunctionBlock::readState(unsigned char channel, unsigned char& value, bool lineAccess)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, byLineAccess(lineAccess, 0x6000, 0x6020),
                         PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404DigInFunctionBlock::writePolarity(unsigned char channel, unsigned char value, bool lineAccess)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, byLineAccess(lineAccess, 0x6002, 0x6030), BY_SDO,
                         DATA_ACCESS_WRITE);
}

void CDS404DigInFunctionBlock::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    // Polarity objects raise no event, only the two state objects do.
    if (index == 0x6000 || index == 0x6020)
        emitEvent(subIndex, DS404_EVENT_VALUE_CHANGED);
}

CDS404DigOutFunctionBlock::CDS404DigOutFunctionBlock(CDS404MeasurementDevice* device, unsigned char lines)
    : CDS404FunctionBlock(
          std::make_unique<CDS404FunctionBlockPrivate>(DS404_DIGITAL_OUTPUT, device, DS404_DATA_TYPE_INT16, lines))
{
}

CDS404DigOutFunctionBlock::~CDS404DigOutFunctionBlock() = default;

int CDS404DigOutFunctionBlock::readState(unsigned char channel, unsigned char& value, bool lineAccess)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, byLineAccess(lineAccess, 0x6200, 0x6220),
                         PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404DigOutFunctionBlock::writeState(unsigned char channel, unsigned char value, bool lineAccess)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, byLineAccess(lineAccess, 0x6200, 0x6220),
                         PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404DigOutFunctionBlock::writePolarity(unsigned char channel, unsigned char value, bool lineAccess)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, byLineAccess(lineAccess, 0x6202, 0x6240), BY_SDO,
                         DATA_ACCESS_WRITE);
}

unsigned char CDS404DigOutFunctionBlock::getNoOfIoLines() const
{
    // The count slot holds lines here, not channels, so it must not serve as a channel limit.
    return channels();
}

} // namespace Zub
