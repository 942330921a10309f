/*
 * Puts a drive's digital inputs, digital outputs and analog inputs behind the device layer's I/O
 * interfaces. Each object holds an axis, which supplies its name prefix, device interface and
 * logger, and a stack I/O object that does the transfers; both are plain pointers that must
 * outlive it. Digital and analog inputs are read from the drive on each call, while outputs are
 * answered from a shadow word that is filled once and then follows the writes. Transfer results go
 * through DriveValues::check. The two event handlers turn stack events into channel events and log
 * exceptions instead of passing them on.
 */
#include "orlix/driver/canopen/Axis/EposIoDevices.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "parlo/driver/ds402/EposIo.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>
#include <stdexcept>

namespace Orx {

namespace {

const char* const kOutputRange = "EPOS digital output channel index out of range";
const char* const kAnalogRange = "EPOS analog input channel index out of range";

[[noreturn]] void throwRange(const char* text)
{
    throwLogged<std::range_error>("std::range_error", text);
}

} // namespace

CEposDigitalIn::CEposDigitalIn(CAxisCANopenDS402* axis, Zub::Epos::CEposIo* io)
    : IDigitalInInterface(axis->getName() + "DigitalIn")
    , m_axis(axis)
    , m_io(io)
{
}

CEposDigitalIn::~CEposDigitalIn() = default;

std::uint32_t CEposDigitalIn::getInputs() const
{
    unsigned short inputs = 0;
    DriveValues::check(m_io->readDigInputs(inputs));
    return inputs;
}

bool CEposDigitalIn::isOn(unsigned char channel) const
{
    // The input word has 16 bits; a shift of 32 or more would be undefined.
    if (channel >= 32)
        return false;
    // Channels 16 to 31 pass the test above and still read as off, because getInputs widens a
    // 16-bit word with zeros. With inputs 0x0005, channel 2 gives 1 and channel 1 gives 0.
    return ((getInputs() >> channel) & 1u) != 0;
}

unsigned short CEposDigitalIn::getNoOfChannels() const
{
    return CHANNELS;
}

IDeviceInterface* CEposDigitalIn::device()
{
    return m_axis->deviceInterface();
}

void CEposDigitalIn::deviceEvent(int code)
{
    try {
        // The event does not say which input moved, so the word is read again and compared with
        // the last one. Going from 0x0003 to 0x0006 gives 0x0005: channels 0 and 2 are reported,
        // one switched off and one on, both with the same code. The first event compares with 0,
        // so it reports the inputs that are on.
        const std::uint32_t inputs = getInputs();
        const std::uint32_t changed = inputs ^ m_lastInputs;
        for (unsigned short bit = 0; bit < CHANNELS; ++bit)
            if ((changed >> bit) & 1u)
                emitChannelEvent(bit, code);
        // Stored last: when the read or a channel event throws, the old word stays and the
        // difference is found again at the next event.
        m_lastInputs = inputs;
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_axis->deviceLogger(), "EPOS digital input event of " << m_axis->getName()
                                                                                << " failed: " << e.what());
    }
}

CEposDigitalOut::CEposDigitalOut(CAxisCANopenDS402* axis, Zub::Epos::CEposIo* io)
    : IDigitalOutInterface(axis->getName() + "DigitalOut")
    , m_axis(axis)
    , m_io(io)
{
}

CEposDigitalOut::~CEposDigitalOut() = default;

void CEposDigitalOut::initializeShadowRegister()
{
    CDeviceAcessGuard guard(m_axis->deviceInterface());
    // Later calls end here without a bus transfer. The flag is set only after a checked read, so a
    // failed one is tried again on the next call.
    if (m_shadowValid)
        return;
    unsigned short outputs = 0;
    DriveValues::check(m_io->readDigOutputs(outputs));
    m_shadow = outputs;
    m_shadowValid = true;
}

std::uint32_t CEposDigitalOut::readOutputs()
{
    initializeShadowRegister();
    CDeviceAcessGuard guard(m_axis->deviceInterface());
    return m_shadow;
}

bool CEposDigitalOut::isOn(unsigned char channel) const
{
    // Filling the shadow on first use changes members, which this const method may not do
    // directly.
    auto* self = const_cast<CEposDigitalOut*>(this);
    const std::uint32_t outputs = self->readOutputs();
    if (channel >= CHANNELS)
        throwRange(kOutputRange);
    return ((outputs >> channel) & 1u) != 0;
}

void CEposDigitalOut::writeOutput(unsigned char channel, bool on)
{
    if (channel >= CHANNELS)
        throwRange(kOutputRange);
    const std::uint32_t mask = 1u << channel;
    // Channel 3 gives mask 0x0008, with the same value for on and 0 for off.
    writeOutputs(mask, on ? mask : 0u);
}

void CEposDigitalOut::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    CDeviceAcessGuard guard(device());
    // The drive takes the whole word at once, so the bits outside the mask come from the shadow:
    // shadow 0x000F, mask 0x0004 and values 0 give 0x000B. The lock spans the calculation and the
    // write, so two callers cannot overwrite each other's bits.
    const auto word = static_cast<std::uint16_t>(values | (m_shadow & ~mask));
    DriveValues::check(m_io->writeDigOutputs(word));
    // Only an accepted write reaches the shadow; after a failed one it still holds the previous
    // word.
    m_shadow = word;
    m_shadowValid = true;
}

unsigned short CEposDigitalOut::getNoOfChannels() const
{
    return CHANNELS;
}

IDeviceInterface* CEposDigitalOut::device()
{
    return m_axis->deviceInterface();
}

CEposAnalogIn::CEposAnalogIn(CAxisCANopenDS402* axis, Zub::Epos::CEposIo* io)
    : IAnalogInInterface(axis->getName() + "AnalogIn")
    , m_axis(axis)
    , m_io(io)
{
}

CEposAnalogIn::~CEposAnalogIn() = default;

double CEposAnalogIn::readInput(unsigned char channel)
{
    if (channel >= CHANNELS)
        throwRange(kAnalogRange);
    short value = 0;
    DriveValues::check(m_io->readAnalogIn(channel, value));
    return value;
}

unsigned short CEposAnalogIn::getNoOfChannels() const
{
    return CHANNELS;
}

IDeviceInterface* CEposAnalogIn::device()
{
    return m_axis->deviceInterface();
}

void CEposAnalogIn::deviceEvent(int code)
{
    try {
        // Code 0x0123 has 1 in bits 8-15 and so reports channel 1; the low byte is ignored.
        emitChannelEvent(static_cast<unsigned short>((code >> 8) & 0xFF), 1);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(m_axis->deviceLogger(), "EPOS analog input event of " << m_axis->getName()
                                                                               << " failed: " << e.what());
    }
}

void CEposAnalogIn::channelObjDicIndex(unsigned char channel, unsigned short& index, unsigned char& subIndex)
{
    index = 0x207C;
    subIndex = static_cast<unsigned char>(channel + 1);
}

} // namespace Orx
