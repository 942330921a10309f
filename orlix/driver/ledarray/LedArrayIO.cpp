/*
 * Serves an LED array's analog inputs, digital inputs and digital outputs from values kept in
 * these objects. For inputs, pollInputs is the one place that touches the array: it reads,
 * compares and stores, then emits an event per changed channel, while readInput, getInputs and
 * isOn return what the last poll stored, or zero before the first. Outputs travel the other way: a
 * write composes a whole byte from the kept one, and readers fetch that byte through loadOutputs
 * if none is held yet.
 */
#include "orlix/driver/ledarray/LedArrayIO.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/driver/ledarray/ILedArrayInterface.h"
#include "orlix/driver/ledarray/LedArrayThrow_p.h"

#include <stdexcept>

namespace Orx {

namespace {

constexpr int EventValueChanged = 1;
constexpr unsigned short AnalogInputs = 0x6401;
constexpr unsigned short DigitalInputs = 0x6100;
constexpr unsigned short DigitalOutputs = 0x6200;

[[noreturn]] void refuseChannel(const char* text)
{
    LedArray::throwLogged("std::range_error", std::range_error(text));
}

} // namespace

// ---- analog inputs --------------------------------------------------------

CLedArrayAnalogIn::CLedArrayAnalogIn(ILedArrayInterface* model, const std::string& deviceName)
    : IAnalogInInterface(deviceName + "AnalogIn"), m_model(model)
{
}

CLedArrayAnalogIn::~CLedArrayAnalogIn() = default;

double CLedArrayAnalogIn::readInput(unsigned char channel)
{
    if (channel >= getNoOfChannels())
        refuseChannel("LED array analog input channel index out of range");
    CDeviceAcessGuard guard(device());
    return double(m_values[channel]);
}

unsigned short CLedArrayAnalogIn::getNoOfChannels() const
{
    return 3;
}

IDeviceInterface* CLedArrayAnalogIn::device()
{
    return m_model->device();
}

void CLedArrayAnalogIn::pollInputs()
{
    for (unsigned short n = 0; n < getNoOfChannels(); ++n) {
        std::uint16_t raw = 0;
        // Input n sits at sub-index n + 1, so inputs 0 to 2 read sub-indices 1 to 3. If this
        // throws, inputs handled earlier in the pass keep their new values and the rest keep their
        // old ones.
        m_model->objectDictionary()->readObjDicEntry(&raw, 2, AnalogInputs, static_cast<unsigned char>(n + 1), true);
        bool changed = false;
        {
            // The guard covers only the compare and the store; its block ends before
            // emitChannelEvent, so this lock is not held by it while bound objects react.
            CDeviceAcessGuard guard(device());
            // The raw word is taken as signed: 0xFFF6 is kept as -10.
            changed = m_values[n] != static_cast<std::int16_t>(raw);
            m_values[n] = static_cast<std::int16_t>(raw);
        }
        if (changed)
            emitChannelEvent(n, EventValueChanged);
    }
}

// ---- digital inputs -------------------------------------------------------

CLedArrayDigitalIn::CLedArrayDigitalIn(ILedArrayInterface* model, const std::string& deviceName)
    : IDigitalInInterface(deviceName + "DigitalIn"), m_model(model)
{
}

CLedArrayDigitalIn::~CLedArrayDigitalIn() = default;

bool CLedArrayDigitalIn::isOn(unsigned char channel) const
{
    // The bound of 32 keeps the shift defined. Channels 16 to 31 still read false, because
    // m_inputs is only ever assigned a 16-bit value.
    return channel < 32 && ((getInputs() >> channel) & 1u) != 0;
}

std::uint32_t CLedArrayDigitalIn::getInputs() const
{
    CDeviceAcessGuard guard(m_model->device());
    return m_inputs;
}

unsigned short CLedArrayDigitalIn::getNoOfChannels() const
{
    return 16;
}

IDeviceInterface* CLedArrayDigitalIn::device()
{
    return m_model->device();
}

void CLedArrayDigitalIn::pollInputs()
{
    std::uint16_t raw = 0;
    m_model->objectDictionary()->readObjDicEntry(&raw, 2, DigitalInputs, 1, true);
    std::uint32_t changed = 0;
    {
        CDeviceAcessGuard guard(device());
        // XOR leaves a 1 for each input that differs: going from 0x0003 to 0x0102 gives 0x0101, so
        // channels 0 and 8 get an event and channel 1, set both times or not, follows the same
        // rule.
        changed = (raw ^ m_inputs) & 0xFFFFu;
        m_inputs = raw;
    }
    // Bit 0 of changed always belongs to channel n, as both advance together; the loop ends early
    // once no changed bit is left.
    for (unsigned short n = 0; changed != 0 && n < getNoOfChannels(); ++n, changed >>= 1) {
        if (changed & 1u)
            emitChannelEvent(n, EventValueChanged);
    }
}

// ---- digital outputs ------------------------------------------------------

CLedArrayDigitalOut::CLedArrayDigitalOut(ILedArrayInterface* model, const std::string& deviceName)
    : IDigitalOutInterface(deviceName + "DigitalOut"), m_model(model)
{
}

CLedArrayDigitalOut::~CLedArrayDigitalOut() = default;

void CLedArrayDigitalOut::writeOutput(unsigned char channel, bool on)
{
    if (channel >= getNoOfChannels())
        refuseChannel("LED array digital output channel index out of range");
    const std::uint32_t mask = 1u << channel;
    writeOutputs(mask, on ? mask : 0);
}

void CLedArrayDigitalOut::writeOutputs(std::uint32_t mask, std::uint32_t values)
{
    // Held across compose, write and keep: two writers never interleave.
    CDeviceAcessGuard guard(device());
    // With 0x05 kept, switching channel 1 on (mask 0x02, values 0x02) sends 0x07; switching
    // channel 0 off (mask 0x01, values 0) sends 0x04.
    std::uint8_t byte = static_cast<std::uint8_t>((m_outputs & ~mask) | values);
    m_model->objectDictionary()->writeObjDicEntry(&byte, 1, DigitalOutputs, 1, true);
    m_outputs = byte;
    m_loaded = true;
}

std::uint32_t CLedArrayDigitalOut::readOutputs()
{
    CDeviceAcessGuard guard(device());
    loadOutputs();
    return m_outputs;
}

bool CLedArrayDigitalOut::isOn(unsigned char channel) const
{
    CDeviceAcessGuard guard(m_model->device());
    loadOutputs();
    if (channel >= getNoOfChannels())
        refuseChannel("LED array digital output channel index out of range");
    return ((m_outputs >> channel) & 1u) != 0;
}

unsigned short CLedArrayDigitalOut::getNoOfChannels() const
{
    return 8;
}

IDeviceInterface* CLedArrayDigitalOut::device()
{
    return m_model->device();
}

// The array's outputs are read once; afterwards the kept byte answers.
void CLedArrayDigitalOut::loadOutputs() const
{
    // Callers hold the device lock, since the mutable members are changed here even from const
    // methods. A read that throws leaves m_loaded false, so the next reader tries again.
    if (m_loaded)
        return;
    std::uint8_t byte = 0;
    m_model->objectDictionary()->readObjDicEntry(&byte, 1, DigitalOutputs, 1, true);
    m_outputs = byte;
    m_loaded = true;
}

} // namespace Orx
