/*
 * Drives the analog outputs by mapping each operation onto one object index and passing it to
 * accessChannel. Output values, fault values and the on/off switch travel as process data; unit,
 * decimal digits, output type and fault mode go by SDO. Each access is marked UNCOUNTED, so the
 * channel count given at construction only answers getNoOfChannels and limits nothing here. The
 * block adds no handling of process data changes of its own.
 */
#include "parlo/profiles/ds404/DS404AnalogOutFunctionBlock.h"

#include "parlo/profiles/ds404/DS404AnalogInFunctionBlock.h"
#include "parlo/profiles/ds404/DS404FunctionBlock_p.h"

namespace Zub {

using namespace DS404Access;

namespace {
// For outputs the process value has the lower index (6300h) and the field value the higher one
// (6330h), the reverse of the input block, where the field value is 6100h and the process value
// 6130h. Take care when carrying code from one block to the other.
constexpr unsigned short OBJ_OUT_PROCESS_VALUE = 0x6300;
constexpr unsigned short OBJ_OUT_PHYSICAL_UNIT = 0x6301;
constexpr unsigned short OBJ_OUT_DECIMAL_DIGITS = 0x6302;
constexpr unsigned short OBJ_OUTPUT_TYPE = 0x6310;
constexpr unsigned short OBJ_ON = 0x6312;
constexpr unsigned short OBJ_OUT_FIELD_VALUE = 0x6330;
constexpr unsigned short OBJ_FAULT_MODE = 0x6340;
constexpr unsigned short OBJ_FAULT_FIELD_VALUE = 0x6341;
} // namespace

// Hands the base class a private object that marks the block as an analog output, which sets it
// apart from the input and controller blocks built the same way.
CDS404AnalogOutFunctionBlock::CDS404AnalogOutFunctionBlock(CDS404MeasurementDevice* device,
                                                           eProfileDataTypes dataType, unsigned char channels)
    : CDS404FunctionBlock(
          std::make_unique<CDS404FunctionBlockPrivate>(DS404_ANALOG_OUTPUT, device, dataType, channels))
{
}

CDS404AnalogOutFunctionBlock::~CDS404AnalogOutFunctionBlock() = default;

int CDS404AnalogOutFunctionBlock::writePV(unsigned char channel, int value)
{
    // UNCOUNTED lets any channel number through to the node: on a block with 2 channels, a write
    // to channel 5 is still attempted, and its result is the node's answer. The int fills the
    // first slot and the float slot stays null.
    return accessChannel(channel, UNCOUNTED, &value, nullptr, OBJ_OUT_PROCESS_VALUE, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404AnalogOutFunctionBlock::writePV(unsigned char channel, float value)
{
    return accessChannel(channel, UNCOUNTED, nullptr, &value, OBJ_OUT_PROCESS_VALUE, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404AnalogOutFunctionBlock::readPV(unsigned char channel, int* value)
{
    // The caller's pointer is passed through as the int slot, so the value lands directly in the
    // caller's variable; the float overload uses the second slot.
    return accessChannel(channel, UNCOUNTED, value, nullptr, OBJ_OUT_PROCESS_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogOutFunctionBlock::readPV(unsigned char channel, float* value)
{
    return accessChannel(channel, UNCOUNTED, nullptr, value, OBJ_OUT_PROCESS_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404AnalogOutFunctionBlock::writeFV(unsigned char channel, int value)
{
    return accessChannel(channel, UNCOUNTED, &value, nullptr, OBJ_OUT_FIELD_VALUE, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404AnalogOutFunctionBlock::writeFV(unsigned char channel, float value)
{
    return accessChannel(channel, UNCOUNTED, nullptr, &value, OBJ_OUT_FIELD_VALUE, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404AnalogOutFunctionBlock::accessFaultFV(unsigned char channel, int value, eDataAccessType access)
{
    return accessChannel(channel, UNCOUNTED, &value, nullptr, OBJ_FAULT_FIELD_VALUE, PROCESS_DATA, access);
}

int CDS404AnalogOutFunctionBlock::accessFaultFV(unsigned char channel, float value, eDataAccessType access)
{
    return accessChannel(channel, UNCOUNTED, nullptr, &value, OBJ_FAULT_FIELD_VALUE, PROCESS_DATA, access);
}

int CDS404AnalogOutFunctionBlock::accessPhysicalUnitPV(unsigned char channel, unsigned int& value,
                                                       eDataAccessType access)
{
    // Unit, digits, type and fault mode have fixed widths, so they use the buffer-and-size form of
    // accessChannel. The size comes from the parameter's type: 4 bytes here, 1 for the decimal
    // digits, 2 for the output type.
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, OBJ_OUT_PHYSICAL_UNIT, BY_SDO, access);
}

int CDS404AnalogOutFunctionBlock::accessDecimalDigitsPV(unsigned char channel, unsigned char& value,
                                                        eDataAccessType access)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, OBJ_OUT_DECIMAL_DIGITS, BY_SDO, access);
}

int CDS404AnalogOutFunctionBlock::accessOutputType(unsigned char channel, unsigned short& value,
                                                   eDataAccessType access)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, OBJ_OUTPUT_TYPE, BY_SDO, access);
}

int CDS404AnalogOutFunctionBlock::accessFaultMode(unsigned char channel, unsigned char& value,
                                                  eDataAccessType access)
{
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, OBJ_FAULT_MODE, BY_SDO, access);
}

int CDS404AnalogOutFunctionBlock::writeOn(unsigned char channel, bool on)
{
    // The object is one byte, so the flag is turned into an explicit 1 or 0 instead of passing the
    // memory of a bool.
    unsigned char value = on ? 1 : 0;
    return accessChannel(channel, UNCOUNTED, &value, sizeof value, OBJ_ON, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404AnalogOutFunctionBlock::readOn(unsigned char channel, bool& on)
{
    unsigned char value = 0;
    const int result = accessChannel(channel, UNCOUNTED, &value, sizeof value, OBJ_ON, PROCESS_DATA,
                                     DATA_ACCESS_READ);
    // Any nonzero byte counts as on, so a node answering 2 gives true just as 1 does. The local
    // byte keeps a failed read away from the caller's flag.
    if (result == 0)
        on = value != 0;
    return result;
}

int CDS404AnalogOutFunctionBlock::getNoOfChannels(unsigned char& count) const
{
    // Reports the number given at construction; the node is not asked, so it can differ from what
    // the node really offers.
    count = channels();
    return 0;
}

void CDS404AnalogOutFunctionBlock::getPhysicalUnitObjectEntries(unsigned int unit, unsigned char& prefix,
                                                                unsigned char& numerator, unsigned char& denominator)
{
    // Shares the input block's split so that both blocks take a unit value apart in the same way;
    // a change there changes this result too.
    CDS404AnalogInFunctionBlock::getPhysicalUnitObjectEntries(unit, prefix, numerator, denominator);
}

} // namespace Zub
