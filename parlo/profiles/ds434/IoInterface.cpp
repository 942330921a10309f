/*
 * Reads and writes a syringe pump's digital and analog I/O through its process data calls and
 * passes input changes on to two listeners. Reads ask for the process image, and output writes are
 * transmitted at once. The output word is shared state: readDigOutputs loads it on first use, and
 * a successful writeDigOutputs replaces it and marks it known, so a write before the first read
 * saves that read.
 */
#include "parlo/profiles/ds434/IoInterface.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/InputEventListeners.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace DS434Pump {

namespace {
constexpr unsigned short OBJ_DIGITAL_INPUTS = 0x2044;
constexpr unsigned short OBJ_DIGITAL_OUTPUTS = 0x2045;
constexpr unsigned short OBJ_ANALOG_INPUTS = 0x2046;
constexpr unsigned char ANALOG_INPUT_COUNT = 2;
} // namespace

class CIoInterfacePrivate
{
public:
    CIoInterfacePrivate(CIoInterface* owner, CSyringePumpDevice* device)
        : q(owner)
        , pump(device)
    {
    }

    CIoInterface* const q;
    CLogicalDevice* const pump;
    CInputEventListeners listeners;
    // Under the pump's device-access lock.
    unsigned int digitalOutputs = 0;
    // False until the first readDigOutputs or successful write; after that the pump is not asked
    // for the word again.
    bool outputsKnown = false;
};

CIoInterface::CIoInterface(CSyringePumpDevice* pump)
    : d(std::make_unique<CIoInterfacePrivate>(this, pump))
{
}

CIoInterface::~CIoInterface() = default;

int CIoInterface::readDigInputs(unsigned int& inputs)
{
    return d->pump->readProcData(&inputs, 4, OBJ_DIGITAL_INPUTS, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

int CIoInterface::readDigOutputs(unsigned int& outputs)
{
    // Held across the test, the read and the store, so a concurrent write cannot be overwritten by
    // an older value.
    CLogicalDeviceAccessGuard guard(d->pump);
    int result = 0;
    if (!d->outputsKnown) {
        unsigned int read = 0;
        result = d->pump->readProcData(&read, 4, OBJ_DIGITAL_OUTPUTS, 0, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
        if (result == 0)
            d->digitalOutputs = read;
        d->outputsKnown = true;
    }
    outputs = d->digitalOutputs;
    return result;
}

int CIoInterface::writeDigOutputs(unsigned int outputs)
{
    CLogicalDeviceAccessGuard guard(d->pump);
    const int result
        = d->pump->writeProcData(&outputs, 4, OBJ_DIGITAL_OUTPUTS, 0, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
    // Only negative codes are errors; the kept word then stays as it was.
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    d->digitalOutputs = outputs;
    d->outputsKnown = true;
    return result;
}

int CIoInterface::readAnalogIn(unsigned char channel, short& value)
{
    if (!PARLO_CHECK(channel < ANALOG_INPUT_COUNT, "AnalogInChannel < 2"))
        return -ZUB_ERR_PARAM_RANGE;
    // Channels count from 0 but sub-indexes from 1: channel 1 reads 2046h sub 2.
    return d->pump->readProcData(&value, 2, OBJ_ANALOG_INPUTS, static_cast<unsigned char>(channel + 1),
                                 ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
}

void CIoInterface::setDigitalInEventListener(IEventListener* listener)
{
    d->listeners.setDigital(listener);
}

void CIoInterface::setAnalogInEventListener(IEventListener* listener)
{
    d->listeners.setAnalog(listener);
}

void CIoInterface::handleDigitalInputChange(unsigned short, unsigned char)
{
    d->listeners.emitDigital(EVENT_INPUT_CHANGED);
}

void CIoInterface::handleAnalogInputChange(unsigned short, unsigned char subIndex)
{
    // Sub-index 2 becomes channel 1, the reverse of the step in readAnalogIn.
    d->listeners.emitAnalog(CInputEventListeners::inputChangedEvent(subIndex - 1u));
}

} // namespace DS434Pump
} // namespace Zub
