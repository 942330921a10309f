/*
 * Maps each operation of the analog input block onto one object index and lets accessChannel do
 * the transfer. Measured values, interrupt deltas and status travel as process data, while the
 * configuration and the calibration command go by SDO. Changes come back the other way:
 * handleProcDataChange receives the index and subindex of a changed object and turns the ones that
 * hold measured values into events. The block type, data type and channel count are fixed at
 * construction and kept in the private object of the base class.
 */
#include "parlo/profiles/ds404/DS404AnalogInFunctionBlock.h"

#include "parlo/profiles/ds404/DS404FunctionBlock_p.h"

namespace Zub {

using namespace DS404Access;

namespace {
// All accesses below name the 6xxxh index, whatever the block's data type; the 7xxxh and 9xxxh
// counterparts appear only in handleProcDataChange.
constexpr unsigned short OBJ_FIELD_VALUE = 0x6100;
constexpr unsigned short OBJ_INTERRUPT_DELTA_FV = 0x6103;
constexpr unsigned short OBJ_SENSOR_TYPE = 0x6110;
constexpr unsigned short OBJ_AUTO_CALIBRATION = 0x6111;
constexpr unsigned short OBJ_OPERATING_MODE = 0x6112;
constexpr unsigned short OBJ_PROCESS_VALUE = 0x6130;
constexpr unsigned short OBJ_PHYSICAL_UNIT = 0x6131;
constexpr unsigned short OBJ_DECIMAL_DIGITS = 0x6132;
constexpr unsigned short OBJ_INTERRUPT_DELTA_PV = 0x6133;
constexpr unsigned short OBJ_STATUS = 0x6150;
} // namespace

// The channel count given here is the limit for every COUNTED access: with 4 channels, 0 to 3 pass
// and 4 is refused.
CDS404AnalogInFunctionBlock::CDS404AnalogInFunctionBlock(CDS404MeasurementDevice* device,
                                                         eProfileDataTypes dataType, unsigned char channels)
    : CDS404FunctionBlock(
          std::make_unique<CDS404FunctionBlockPrivate>(DS404_ANALOG_INPUT, device, dataType, channels))
{
}

CDS404AnalogInFunctionBlock::~CDS404AnalogInFunctionBlock() = default;

int CDS404AnalogInFunctionBlock::readFV(unsigned char channel, int& value)
{
    // An int goes into the first pointer slot and leaves the float slot null; the float overloads
    // do the reverse. Exactly one slot is filled in each call, so a new overload must keep to that
    // pattern.
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_FIELD_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogInFunctionBlock::readFV(unsigned char channel, float& value)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_FIELD_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogInFunctionBlock::readPV(unsigned char channel, int& value)
{
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_PROCESS_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogInFunctionBlock::readPV(unsigned char channel, float& value)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_PROCESS_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogInFunctionBlock::accessInterruptDeltaFV(unsigned char channel, int& value, eDataAccessType access)
{
    // The reference serves both directions: access decides whether value is the source of a write
    // or the destination of a read.
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_INTERRUPT_DELTA_FV, PROCESS_DATA, access);
}

int CDS404AnalogInFunctionBlock::accessInterruptDeltaFV(unsigned char channel, float& value, eDataAccessType access)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_INTERRUPT_DELTA_FV, PROCESS_DATA, access);
}

int CDS404AnalogInFunctionBlock::accessInterruptDeltaPV(unsigned char channel, int& value, eDataAccessType access)
{
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_INTERRUPT_DELTA_PV, PROCESS_DATA, access);
}

int CDS404AnalogInFunctionBlock::accessInterruptDeltaPV(unsigned char channel, float& value, eDataAccessType access)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_INTERRUPT_DELTA_PV, PROCESS_DATA, access);
}

int CDS404AnalogInFunctionBlock::accessSensorType(unsigned char channel, unsigned short& value,
                                                  eDataAccessType access)
{
    // This form of accessChannel takes a plain buffer and its size instead of the int and float
    // slots, because the object has a fixed width whatever the block's data type. The size follows
    // the parameter's type, so changing that type also changes the number of bytes transferred.
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_SENSOR_TYPE, BY_SDO, access);
}

int CDS404AnalogInFunctionBlock::accessOperatingMode(unsigned char channel, unsigned char& value,
                                                     eDataAccessType access)
{
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_OPERATING_MODE, BY_SDO, access);
}

int CDS404AnalogInFunctionBlock::accessPhysicalUnitPV(unsigned char channel, unsigned int& value,
                                                      eDataAccessType access)
{
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_PHYSICAL_UNIT, BY_SDO, access);
}

int CDS404AnalogInFunctionBlock::accessDecimalDigitsPV(unsigned char channel, unsigned char& value,
                                                       eDataAccessType access)
{
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_DECIMAL_DIGITS, BY_SDO, access);
}

int CDS404AnalogInFunctionBlock::readStatus(unsigned char channel, unsigned char& status)
{
    // Unlike the configuration bytes above, the status is read as process data, so it can be
    // polled without an SDO transfer for each call.
    return accessChannel(channel, COUNTED, &status, sizeof status, OBJ_STATUS, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogInFunctionBlock::startAutoCalibration(unsigned char channel)
{
    // Four separate characters rather than a string literal: sizeof gives 4, and no terminating
    // zero is sent.
    char command[4] = {'c', 'a', 'l', 'i'};
    return accessChannel(channel, COUNTED, command, sizeof command, OBJ_AUTO_CALIBRATION, BY_SDO,
                         DATA_ACCESS_WRITE);
}

int CDS404AnalogInFunctionBlock::getNoOfChannels(unsigned char& count) const
{
    // Answered from the block's own count without a call to accessChannel, so the result is always
    // 0.
    count = channels();
    return 0;
}

void CDS404AnalogInFunctionBlock::getPhysicalUnitObjectEntries(unsigned int unit, unsigned char& prefix,
                                                               unsigned char& numerator, unsigned char& denominator)
{
    // Each cast keeps the low 8 bits of the shifted value: 0x12345600 gives 0x12, 0x34 and 0x56.
    // Bits 0 to 7 are not returned.
    prefix = static_cast<unsigned char>(unit >> 24);
    numerator = static_cast<unsigned char>(unit >> 16);
    denominator = static_cast<unsigned char>(unit >> 8);
}

void CDS404AnalogInFunctionBlock::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    // Field and process value each appear under three indexes, one for each data type range. Other
    // objects, such as the interrupt deltas and the status, raise no event, and the subindex is
    // handed on as it came, without conversion to a channel number.
    switch (index) {
    case 0x6100:
    case 0x6130:
    case 0x7100:
    case 0x7130:
    case 0x9100:
    case 0x9130: emitEvent(subIndex, DS404_EVENT_VALUE_CHANGED); break;
    default: break;
    }
}

} // namespace Zub
