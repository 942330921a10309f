/*
 * Keeps simulated digital inputs as bits of one atomic word, filled by setters or from the
 * configuration and read through the digital-input interface. The state readers go through the bus
 * check of the owning device first, while the setters skip it, so inputs can be prepared before a
 * bus is connected. Replacing the whole word is silent; setting one channel also announces it.
 */
#include "orlix/driver/sim/DigitalIn/SimDigitalIn.h"

#include "orlix/common/PropertyTree.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimChannelCheck_p.h"
#include "orlix/driver/sim/SimLoggers_p.h"

#include <log4cplus/loggingmacros.h>

#include <limits>
#include <locale>
#include <sstream>

namespace Orx {

CSimDigitalIn::CSimDigitalIn(const std::string& name, IDeviceInterface* device)
    : IDigitalInInterface(name), m_Device(device), m_Name(name)
{
}

CSimDigitalIn::~CSimDigitalIn() = default;

bool CSimDigitalIn::isOn(unsigned char channel) const
{
    CSimBus::checkConnected(simBus(), m_Name);
    // The range check must come before the shift, since shifting a 32-bit value by 32 or more is
    // undefined.
    if (channel >= getNoOfChannels()) {
        SimDetail::throwOutOfRange("Digital input channel " + std::to_string(channel)
                                   + " out of range (" + std::to_string(getNoOfChannels()) + ")");
    }
    // With the word 0x0A, channel 3 gives 1 (on) and channel 2 gives 2 & 1 = 0 (off).
    return (m_InputStates.load() >> channel) & 1u;
}

unsigned int CSimDigitalIn::getInputs() const
{
    CSimBus::checkConnected(simBus(), m_Name);
    return m_InputStates;
}

unsigned short CSimDigitalIn::getNoOfChannels() const
{
    return NumberOfChannels;
}

IDeviceInterface* CSimDigitalIn::device()
{
    return m_Device;
}

void CSimDigitalIn::setInputs(unsigned int states)
{
    m_InputStates = states;
}

void CSimDigitalIn::setOn(unsigned char channel, bool on)
{
    SimDetail::checkChannel(channel, NumberOfChannels);
    // Channel 5 gives 0x20. Setting or clearing it in one atomic step keeps changes that other
    // threads make to other channels.
    const uint32_t bit = uint32_t(1) << channel;
    if (on)
        m_InputStates.fetch_or(bit);
    else
        m_InputStates.fetch_and(~bit);
    // Sent after the word has changed, and also when the bit already had the requested value.
    emitChannelEvent(channel, 1);
}

void CSimDigitalIn::setInputsFromProperties(const boost::property_tree::ptree& tree)
{
    const std::string text = tree.get<std::string>("DigitalInStates", "0x0");
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    // Read wider than the word, so a number beyond 32 bits is seen as such.
    unsigned long long states = 0;
    stream >> std::hex >> states;
    // Text that does not start with a hexadecimal number and a number too big even for 64 bits
    // give 0 without a warning; "100000000" is read and caught by the next branch.
    if (stream.fail()) {
        states = 0;
    } else if (states > std::numeric_limits<uint32_t>::max()) {
        LOG4CPLUS_WARN(SimLog::simLogger(), m_Name << " DigitalInStates " << text
                                                   << " does not fit 32 inputs; inputs set to 0");
        states = 0;
    }
    m_InputStates = static_cast<uint32_t>(states);
}

CSimBus* CSimDigitalIn::simBus() const
{
    return CSimBus::of(m_Device);
}

} // namespace Orx
