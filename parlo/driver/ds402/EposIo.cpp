/*
 * Exchanges the drive's I/O words through CEposDrive, two bytes at a time, and passes input
 * changes on to listeners. Digital and analog inputs are fetched on each call, while the execution
 * mask and the output word are held in CEposIoPrivate, each with a flag telling whether the held
 * value replaces a read. Switching single bits computes a new word from the held one and hands it
 * to the whole-word write, which updates the cache once the drive has accepted the value. In the
 * other direction the two handlers select or number a change by its sub index and emit it.
 */
#include "parlo/driver/ds402/EposIo.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/InputEventListeners.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace Epos {

namespace {
constexpr unsigned short OBJ_DIGITAL_INPUTS = 0x2071;
constexpr unsigned char SUB_INPUT_STATE = 1;
constexpr unsigned char SUB_INPUT_EXECUTION_MASK = 4;
constexpr unsigned short OBJ_DIGITAL_OUTPUTS = 0x2078;
constexpr unsigned char SUB_OUTPUT_STATE = 1;
constexpr unsigned short OBJ_ANALOG_INPUTS = 0x207C;
constexpr unsigned char ANALOG_INPUT_COUNT = 2;
} // namespace

class CEposIoPrivate
{
public:
    explicit CEposIoPrivate(CEposDrive* owner) : drive(owner) {}

    // Not owned: nothing here deletes it, so the drive has to stay valid as long as calls are made
    // on this object.
    CEposDrive* const drive;
    // Both caches under the drive's device-access lock.
    unsigned short inputExecutionMask = 0xFFFF;
    bool inputExecutionMaskKnown = false;
    unsigned short outputWord = 0;
    bool outputWordKnown = false;
    CInputEventListeners listeners;
};

CEposIo::CEposIo(CEposDrive* drive)
    : d(std::make_unique<CEposIoPrivate>(drive))
{
}

// Defined here, where CEposIoPrivate is complete; the unique_ptr could not delete the type where
// it is merely declared, as in the header.
CEposIo::~CEposIo() = default;

int CEposIo::readDigInputs(unsigned short& inputs)
{
    return d->drive->readProcData(&inputs, 2, OBJ_DIGITAL_INPUTS, SUB_INPUT_STATE, ENDIAN_CANOPEN,
                                  TRANSFER_MODE_PROCESS_IMAGE);
}

int CEposIo::readDigInActive(eDigInPurpose mask, bool& active)
{
    unsigned short inputs = 0;
    const int result = readDigInputs(inputs);
    // One common bit is enough for a combined mask: inputs 0005h with mask 0006h leave 0004h, so
    // active is true.
    active = (inputs & mask) != 0;
    return result;
}

int CEposIo::readDigInputsExecMask(unsigned short& mask)
{
    CLogicalDeviceAccessGuard guard(d->drive);
    int result = 0;
    if (!d->inputExecutionMaskKnown) {
        unsigned short read = 0;
        result = d->drive->readProcData(&read, 2, OBJ_DIGITAL_INPUTS, SUB_INPUT_EXECUTION_MASK, ENDIAN_CANOPEN,
                                        TRANSFER_MODE_PROCESS_IMAGE);
        // A failed read leaves the flag unset: the caller gets the initial FFFFh together with the
        // code, and the next call asks the drive again.
        if (result == 0) {
            d->inputExecutionMask = read;
            d->inputExecutionMaskKnown = true;
        }
    }
    mask = d->inputExecutionMask;
    return result;
}

int CEposIo::writeDigInputsExecMask(unsigned short mask)
{
    CLogicalDeviceAccessGuard guard(d->drive);
    // A mask never read is written whatever its value: FFFFh is a mask too.
    if (d->inputExecutionMaskKnown && mask == d->inputExecutionMask)
        return 0;
    const int result = d->drive->writeProcData(&mask, 2, OBJ_DIGITAL_INPUTS, SUB_INPUT_EXECUTION_MASK,
                                               TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
    // The cache moves after a successful write. Had it moved before, repeating a failed write
    // would be taken for a mask the drive already holds and be skipped.
    if (result == 0) {
        d->inputExecutionMask = mask;
        d->inputExecutionMaskKnown = true;
    }
    return result;
}

int CEposIo::writeDigInputExecMaskEnabled(eDigInPurpose mask, bool enable)
{
    // Held from the read to the write. Both calls below take the guard again, so it relies on the
    // lock admitting the same thread more than once.
    CLogicalDeviceAccessGuard guard(d->drive);
    unsigned short current = 0;
    const int result = readDigInputsExecMask(current);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Other bits stay as they are: 0030h with mask 0010h becomes 0020h when disabled and 0030h
    // again when enabled. The operators work in int, hence the cast back to 16 bits.
    const unsigned short changed
        = static_cast<unsigned short>(enable ? (current | mask) : (current & ~static_cast<unsigned short>(mask)));
    return writeDigInputsExecMask(changed);
}

int CEposIo::readDigOutputs(unsigned short& outputs)
{
    CLogicalDeviceAccessGuard guard(d->drive);
    int result = 0;
    if (!d->outputWordKnown) {
        unsigned short read = 0;
        result = d->drive->readProcData(&read, 2, OBJ_DIGITAL_OUTPUTS, SUB_OUTPUT_STATE, ENDIAN_CANOPEN,
                                        TRANSFER_MODE_PROCESS_IMAGE);
        if (result == 0)
            d->outputWord = read;
        d->outputWordKnown = true;
    }
    outputs = d->outputWord;
    return result;
}

int CEposIo::writeDigOutputs(unsigned short outputs)
{
    // Unlike the execution mask, the output word is sent even when it equals the cached one.
    CLogicalDeviceAccessGuard guard(d->drive);
    const int result = d->drive->writeProcData(&outputs, 2, OBJ_DIGITAL_OUTPUTS, SUB_OUTPUT_STATE,
                                               TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Reached after an accepted write, so a refused word does not become the base of the next bit
    // change.
    d->outputWord = outputs;
    d->outputWordKnown = true;
    return result;
}

int CEposIo::writeDigOutActive(eDigOutPurpose mask, bool on)
{
    CLogicalDeviceAccessGuard guard(d->drive);
    // With 0005h cached and mask 0004h, off gives 0001h and on gives 0005h.
    const unsigned short word = static_cast<unsigned short>(on ? (d->outputWord | mask)
                                                               : (d->outputWord & ~static_cast<unsigned short>(mask)));
    // A failure is reported there.
    return writeDigOutputs(word);
}

int CEposIo::readAnalogIn(unsigned char channel, short& value)
{
    if (!PARLO_CHECK(channel < ANALOG_INPUT_COUNT, "AnalogInChannel < 2"))
        return -ZUB_ERR_PARAM_RANGE;
    // Channels count from 0, the sub indices of the values from 1: channel 1 is read from sub 2.
    return d->drive->readProcData(&value, 2, OBJ_ANALOG_INPUTS, static_cast<unsigned char>(channel + 1),
                                  ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

void CEposIo::setDigitalInEventListener(IEventListener* listener)
{
    d->listeners.setDigital(listener);
}

void CEposIo::setAnalogInEventListener(IEventListener* listener)
{
    d->listeners.setAnalog(listener);
}

void CEposIo::handleDigitalInputChange(unsigned short, unsigned char subIndex)
{
    // Changes of other sub indices, such as the execution mask in sub 4, raise no event.
    if (subIndex == SUB_INPUT_STATE)
        d->listeners.emitDigital(EVENT_INPUT_CHANGED);
}

void CEposIo::handleAnalogInputChange(unsigned short, unsigned char subIndex)
{
    // The reverse of the step in readAnalogIn: sub 2 is reported as channel 1.
    d->listeners.emitAnalog(CInputEventListeners::inputChangedEvent(subIndex - 1u));
}

} // namespace Epos
} // namespace Zub
