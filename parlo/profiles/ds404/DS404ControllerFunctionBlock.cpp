/*
 * Gives access to the controller channels of a measurement device: setpoints, manual value, enable
 * flag and control byte go out, while actual value, effective setpoint, control value and status
 * come in. Every operation is a COUNTED process data access through accessChannel, with no SDO
 * transfers. Values in the block's data type use the int and float slots, and fixed-width objects
 * use a buffer with its size. handleProcDataChange reports changes of the actual value and of the
 * control value as two different events.
 */
#include "parlo/profiles/ds404/DS404ControllerFunctionBlock.h"

#include "parlo/profiles/ds404/DS404FunctionBlock_p.h"

namespace Zub {

using namespace DS404Access;

namespace {
// The setpoints and the actual value follow the block's data type; the control value, manual
// value, enable flag, control byte and status have one fixed width each.
constexpr unsigned short OBJ_ACTUAL_VALUE = 0x6400;
constexpr unsigned short OBJ_EFFECTIVE_SETPOINT = 0x6401;
constexpr unsigned short OBJ_SETPOINT_1 = 0x6402;
constexpr unsigned short OBJ_SETPOINT_2 = 0x6403;
constexpr unsigned short OBJ_CONTROL_VALUE = 0x6410;
constexpr unsigned short OBJ_MANUAL_CONTROL_VALUE = 0x6412;
constexpr unsigned short OBJ_ENABLED = 0x6422;
constexpr unsigned short OBJ_CONTROL_BYTE = 0x6425;
constexpr unsigned short OBJ_CONTROLLER_STATUS = 0x6427;
} // namespace

// The channel count bounds each access below: on a block with 2 channels, 0 and 1 are accepted and
// 2 is refused.
CDS404ControllerFunctionBlock::CDS404ControllerFunctionBlock(CDS404MeasurementDevice* device,
                                                             eProfileDataTypes dataType, unsigned char channels)
    : CDS404FunctionBlock(std::make_unique<CDS404FunctionBlockPrivate>(DS404_CONTROLLER, device, dataType, channels))
{
}

CDS404ControllerFunctionBlock::~CDS404ControllerFunctionBlock() = default;

int CDS404ControllerFunctionBlock::readActualValue(unsigned char channel, int& value)
{
    // One slot carries the caller's variable and the other is null; the overload picked by the
    // argument's type decides which.
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_ACTUAL_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404ControllerFunctionBlock::readActualValue(unsigned char channel, float& value)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_ACTUAL_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404ControllerFunctionBlock::readEffectiveSetpoint(unsigned char channel, int& value)
{
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_EFFECTIVE_SETPOINT, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404ControllerFunctionBlock::readEffectiveSetpoint(unsigned char channel, float& value)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_EFFECTIVE_SETPOINT, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404ControllerFunctionBlock::writeSetpoint1(unsigned char channel, int value)
{
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_SETPOINT_1, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::writeSetpoint1(unsigned char channel, float value)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_SETPOINT_1, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::writeSetpoint2(unsigned char channel, int value)
{
    return accessChannel(channel, COUNTED, &value, nullptr, OBJ_SETPOINT_2, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::writeSetpoint2(unsigned char channel, float value)
{
    return accessChannel(channel, COUNTED, nullptr, &value, OBJ_SETPOINT_2, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::readControlValue(unsigned char channel, short& value)
{
    // Two bytes for every data type, hence the buffer form and no float overload. This is also why
    // handleProcDataChange needs just one index for this object, against three for the actual
    // value.
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_CONTROL_VALUE, PROCESS_DATA, DATA_ACCESS_READ);
}

int CDS404ControllerFunctionBlock::writeManualControlValue(unsigned char channel, short value)
{
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_MANUAL_CONTROL_VALUE, PROCESS_DATA,
                         DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::writeEnabled(unsigned char channel, bool enabled)
{
    // Sent as a byte holding exactly 1 or 0, not as the bool itself.
    unsigned char value = enabled ? 1 : 0;
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_ENABLED, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::readControlByte(unsigned char channel, DS404::CControlByte& control)
{
    // The buffer starts with the caller's present value because control is assigned below whatever
    // the result is. If a refused or failed access leaves the buffer alone, the caller gets its
    // old byte back instead of a zero, which would read as DISABLED.
    std::uint8_t value = control.value();
    const int result = accessChannel(channel, COUNTED, &value, sizeof value, OBJ_CONTROL_BYTE, PROCESS_DATA,
                                     DATA_ACCESS_READ);
    control = DS404::CControlByte(value);
    return result;
}

int CDS404ControllerFunctionBlock::writeControlByte(unsigned char channel, DS404::CControlByte& control)
{
    // A copy is sent, so control is unchanged after the call even though it is passed by non-const
    // reference.
    std::uint8_t value = control.value();
    return accessChannel(channel, COUNTED, &value, sizeof value, OBJ_CONTROL_BYTE, PROCESS_DATA, DATA_ACCESS_WRITE);
}

int CDS404ControllerFunctionBlock::readStatus(unsigned char channel, DS404::CStatusWord& status)
{
    // Seeded with the current status for the same reason as in readControlByte: status is assigned
    // on failure too, so only the result tells whether the word is fresh.
    std::uint16_t value = status.value();
    const int result = accessChannel(channel, COUNTED, &value, sizeof value, OBJ_CONTROLLER_STATUS, PROCESS_DATA,
                                     DATA_ACCESS_READ);
    status = DS404::CStatusWord(value);
    return result;
}

unsigned char CDS404ControllerFunctionBlock::channelCount() const
{
    // Returns the count directly, where the analog blocks use an output parameter and a result
    // code.
    return channels();
}

void CDS404ControllerFunctionBlock::handleProcDataChange(unsigned short index, unsigned char subIndex)
{
    // The actual value is matched under its three data type indexes, the control value under its
    // single one. Setpoints, control byte and status fall to the default and raise no event, so a
    // listener has to read those itself.
    switch (index) {
    case 0x6400:
    case 0x7400:
    case 0x9400: emitEvent(subIndex, DS404_EVENT_VALUE_CHANGED); break;
    case OBJ_CONTROL_VALUE: emitEvent(subIndex, DS404_EVENT_CONTROL_VALUE_CHANGED); break;
    default: break;
    }
}

} // namespace Zub
