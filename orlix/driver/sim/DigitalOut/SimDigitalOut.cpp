/*
 * Simulates digital outputs by remembering the written states in one atomic word. A single-channel
 * write becomes a masked write of the word followed by a channel event, while a direct masked
 * write sends no event. Writing goes through the bus check; reading the states back does not.
 */
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimChannelCheck_p.h"
#include "orlix/driver/sim/SimLoggers_p.h"

#include <log4cplus/loggingmacros.h>

#include <ios>

namespace Orx {

CSimDigitalOut::CSimDigitalOut(const std::string& name, IDeviceInterface* device)
    : IDigitalOutInterface(name), m_Device(device), m_Name(name)
{
}

CSimDigitalOut::~CSimDigitalOut() = default;

void CSimDigitalOut::writeOutput(unsigned char channel, bool on)
{
    // Must precede the mask below: a shift by 32 or more is undefined.
    SimDetail::checkChannel(channel, NumberOfChannels);
    LOG4CPLUS_TRACE(SimLog::simLogger(),
                    "Digital out channel[" << unsigned(channel) << "] " << (on ? " 1" : " 0"));
    const unsigned int mask = 1u << channel;
    // Channel 3 gives mask 8 with values 8 for on or 0 for off, so other bits stay. An exception
    // from this call skips the event.
    writeOutputs(mask, on ? mask : 0u);
    emitChannelEvent(channel, 2);
}

void CSimDigitalOut::writeOutputs(unsigned int mask, unsigned int values)
{
    CSimBus::checkConnected(simBus(), m_Name);
    // One atomic step, so writers on other threads lose no bits.
    uint32_t old = m_SimulatedOutputs.load();
    uint32_t updated = 0;
    do {
        // Old 0x0F with mask 0x03 and values 0x01 gives 0x0D. A failed exchange reloads old with
        // the current word, so the next round merges into what another thread wrote.
        updated = values | (old & ~mask);
    } while (!m_SimulatedOutputs.compare_exchange_weak(old, updated));
    LOG4CPLUS_TRACE(SimLog::simLogger(), "m_SimulatedOutputs " << std::hex << updated);
}

unsigned int CSimDigitalOut::readOutputs()
{
    return m_SimulatedOutputs;
}

bool CSimDigitalOut::isOn(unsigned char channel) const
{
    if (channel >= getNoOfChannels()) {
        SimDetail::throwOutOfRange("Digital output channel " + std::to_string(channel)
                                   + " out of range (" + std::to_string(getNoOfChannels()) + ")");
    }
    return (m_SimulatedOutputs.load() >> channel) & 1u;
}

unsigned short CSimDigitalOut::getNoOfChannels() const
{
    return NumberOfChannels;
}

IDeviceInterface* CSimDigitalOut::device()
{
    return m_Device;
}

unsigned int CSimDigitalOut::outputStates() const
{
    return m_SimulatedOutputs;
}

CSimBus* CSimDigitalOut::simBus()
{
    return CSimBus::of(device());
}

} // namespace Orx
