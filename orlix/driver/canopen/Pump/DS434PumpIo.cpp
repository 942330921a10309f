/*
 * Serves a syringe pump's analog inputs, digital inputs and digital outputs as three separate I/O
 * devices. All three reach the hardware through the I/O object of the pump's profile, held with
 * the pump and the device name in a shared kind of private object. Input reads go to that object
 * on each call, and its events are passed on as channel events. Outputs instead go through a
 * shadow word, guarded by the pump's device lock and filled by the first read or a successful
 * write.
 */
#include "orlix/driver/canopen/Pump/DS434PumpIo.h"

#include "orlix/common/LoggedThrow.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "orlix/driver/canopen/ChannelEventDelivery_p.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"
#include "parlo/profiles/ds434/IoInterface.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"

#include <stdexcept>

namespace Orx {

namespace {
constexpr unsigned short ANALOG_INPUTS = 2;
constexpr unsigned short DIGITAL_INPUTS = 3;
constexpr unsigned short DIGITAL_OUTPUTS = 3;
} // namespace

class CDS434PumpIoPrivate
{
public:
    // The I/O object is looked up once, here, so the pump's profile must already be in place. A
    // pump without a profile leaves io null, and the device can still be constructed.
    CDS434PumpIoPrivate(CDS434SyringePump* owner, const char* kind)
        : pump(owner), io(owner->pumpProfile() != nullptr ? owner->pumpProfile()->ioInterface() : nullptr),
          name(owner->IDeviceInterface::getName() + kind)
    {
    }

    // Turns a missing I/O object into a device access error that names the device, so callers can
    // use the result without a null check.
    Zub::DS434Pump::CIoInterface* requireIo() const
    {
        if (io == nullptr)
            CANopenThrow::deviceAccessMessage("Device " + name + " has no CiA 434 I/O object.");
        return io;
    }

    CDS434SyringePump* const pump;
    Zub::DS434Pump::CIoInterface* const io;
    // "<pump><kind>", the name the device is served under.
    const std::string name;
};

CDS434PumpAnalogIn::CDS434PumpAnalogIn(CDS434SyringePump* pump)
    : IAnalogInInterface(pump->IDeviceInterface::getName() + "AnalogIn"), d(new CDS434PumpIoPrivate(pump, "AnalogIn"))
{
}

CDS434PumpAnalogIn::~CDS434PumpAnalogIn() = default;

double CDS434PumpAnalogIn::readInput(unsigned char channel)
{
    // Checked before the I/O object is needed, so a bad channel gives a range error even on a pump
    // without one.
    if (channel >= getNoOfChannels())
        throwLogged<std::range_error>("std::range_error", "DS434 pump analog input channel index out of range");
    short value = 0;
    CANopenThrow::throwIfNegative(d->requireIo()->readAnalogIn(channel, value));
    // The signed value is widened without scaling: a raw -5 is returned as -5.0.
    return value;
}

unsigned short CDS434PumpAnalogIn::getNoOfChannels() const
{
    return ANALOG_INPUTS;
}

IDeviceInterface* CDS434PumpAnalogIn::device()
{
    return d->pump;
}

Zub::CObjDicIndex CDS434PumpAnalogIn::channelObjDicIndex(unsigned char channel)
{
    // Channels count from 0 but sub-indexes from 1, as sub-index 0 of a CANopen array holds the
    // entry count. Channel 1 gives 2046h sub-index 2.
    return Zub::CObjDicIndex(0x2046, static_cast<unsigned char>(channel + 1));
}

void CDS434PumpAnalogIn::deviceEvent(int id)
{
    ChannelEventDelivery::deliver(d->name, id, [&] { emitChannelEvent(id); });
}

CDS434PumpDigitalIn::CDS434PumpDigitalIn(CDS434SyringePump* pump)
    : IDigitalInInterface(pump->IDeviceInterface::getName() + "DigitalIn"), d(new CDS434PumpIoPrivate(pump, "DigitalIn"))
{
}

CDS434PumpDigitalIn::~CDS434PumpDigitalIn() = default;

std::uint32_t CDS434PumpDigitalIn::getInputs() const
{
    unsigned int inputs = 0;
    CANopenThrow::throwIfNegative(d->requireIo()->readDigInputs(inputs));
    return inputs;
}

bool CDS434PumpDigitalIn::isOn(unsigned char channel) const
{
    // The modulo keeps the shift below the word's 32 bits, as a larger shift is undefined. With
    // inputs 101 binary, channels 0 and 2 are on and channel 1 is off.
    return ((getInputs() >> (channel % 32u)) & 1u) != 0;
}

unsigned short CDS434PumpDigitalIn::getNoOfChannels() const
{
    return DIGITAL_INPUTS;
}

IDeviceInterface* CDS434PumpDigitalIn::device()
{
    return d->pump;
}

void CDS434PumpDigitalIn::deviceEvent(int id)
{
    ChannelEventDelivery::deliver(d->name, id, [&] {
        unsigned int inputs = 0;
        // Tests for failure itself instead of using requireIo() and throwIfNegative(), so neither
        // case raises an exception here.
        if (d->io == nullptr || d->io->readDigInputs(inputs) < 0)
            return; // the last word stays
        // XOR marks the bits that differ: last word 001 and new word 100 give 101, so channels 0
        // and 2 emit. The last word starts at 0, so inputs already on count as changed at the
        // first event.
        const std::uint32_t changed = (m_lastInputs ^ inputs) & 0xFFFFu;
        // Stored before emitting, so the next event is compared with this word.
        m_lastInputs = inputs;
        // Inputs beyond the pump's channels change with the word but have
        // no channel to tell.
        for (unsigned short bit = 0; bit < DIGITAL_INPUTS; ++bit)
            if ((changed >> bit) & 1u)
                emitChannelEvent(bit, id);
    });
}

CDS434PumpDigitalOut::CDS434PumpDigitalOut(CDS434SyringePump* pump)
    : IDigitalOutInterface(pump->IDeviceInterface::getName() + "DigitalOut"), d(new CDS434PumpIoPrivate(pump, "DigitalOut"))
{
}

CDS434PumpDigitalOut::~CDS434PumpDigitalOut() = default;

std::uint32_t CDS434PumpDigitalOut::initializedShadowRegister() const
{
    // Covers the test and the fill together, so two threads cannot both initialize the register.
    CDeviceAcessGuard guard(d->pump);
    if (!m_shadowValid) {
        unsigned int outputs = 0;
        // A failed read throws before the valid flag is set, so the next call tries again.
        CANopenThrow::throwIfNegative(d->requireIo()->readDigOutputs(outputs));
        m_shadowRegister = outputs;
        m_shadowValid = true;
    }
    return m_shadowRegister;
}

std::uint32_t CDS434PumpDigitalOut::readOutputs()
{
    return initializedShadowRegister();
}

bool CDS434PumpDigitalOut::isOn(unsigned char channel) const
{
    const std::uint32_t outputs = initializedShadowRegister();
    if (channel >= getNoOfChannels())
        throwLogged<std::range_error>("std::range_error", "DS434 pump digital output channel index out of range");
    return ((outputs >> (channel % 32u)) & 1u) != 0;
}

void CDS434PumpDigitalOut::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    CDeviceAcessGuard guard(d->pump);
    // Bits outside the mask come from the shadow register. A shadow of 001 with mask and values
    // 100 gives 101.
    const std::uint32_t word = ((~mask & m_shadowRegister) | values) & 0xFFFFu;
    CANopenThrow::throwIfNegative(d->requireIo()->writeDigOutputs(word));
    // Updated only after the write succeeded, so a failed write leaves the shadow as it was.
    m_shadowRegister = word;
    m_shadowValid = true;
}

void CDS434PumpDigitalOut::writeOutput(unsigned char channel, bool on)
{
    if (channel >= getNoOfChannels())
        throwLogged<std::range_error>("std::range_error", "DS434 pump digital output channel index out of range");
    // Channel 2 gives bit 100 binary: switching on passes it as mask and value, switching off
    // passes value 0. The lock is taken in writeOutputs().
    const std::uint32_t bit = 1u << channel;
    writeOutputs(bit, on ? bit : 0u);
}

unsigned short CDS434PumpDigitalOut::getNoOfChannels() const
{
    return DIGITAL_OUTPUTS;
}

IDeviceInterface* CDS434PumpDigitalOut::device()
{
    return d->pump;
}

} // namespace Orx
