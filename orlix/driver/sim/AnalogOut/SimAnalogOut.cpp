/*
 * Keeps simulated analog outputs in one resizable table of doubles. writeOutput and readOutput
 * need a connected bus, while storeOutput and getSimulatedOutput reach the same table without one.
 * Binding a channel object can enlarge the table, and setNumberOfChannels can also shrink it. One
 * mutex guards the table, because a resize may move the entries while another thread uses them.
 */
#include "orlix/driver/sim/AnalogOut/SimAnalogOut.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimChannelCheck_p.h"
#include "orlix/driver/sim/SimLoggers_p.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Orx {

namespace {
const std::size_t MaximumNumberOfChannels = 0x10000;
}

class CSimAnalogOutPrivate
{
public:
    CSimAnalogOutPrivate(const std::string& name, IDeviceInterface* device)
        : name(name), device(device), outputValues(CSimAnalogOut::InitialNumberOfChannels, 0.0)
    {
    }

    const std::string name;
    IDeviceInterface* const device;
    // Client threads write and read; the table grows while channels bind.
    mutable std::mutex mutex;
    std::vector<double> outputValues;
};

CSimAnalogOut::CSimAnalogOut(const std::string& name, IDeviceInterface* device)
    : IAnalogOutInterface(name), d(std::make_unique<CSimAnalogOutPrivate>(name, device))
{
}

CSimAnalogOut::~CSimAnalogOut() = default;

void CSimAnalogOut::writeOutput(unsigned int channel, double value)
{
    CSimBus::checkConnected(simBus(), d->name);
    std::lock_guard<std::mutex> lock(d->mutex);
    // The size is read under the lock, so a channel that passes the check is still inside the
    // table at the store below.
    SimDetail::checkChannel(channel, d->outputValues.size());
    LOG4CPLUS_TRACE(SimLog::simLogger(), "Analog out channel[" << channel << "] = " << value);
    d->outputValues[channel] = value;
}

double CSimAnalogOut::readOutput(unsigned int channel)
{
    CSimBus::checkConnected(simBus(), d->name);
    std::lock_guard<std::mutex> lock(d->mutex);
    SimDetail::checkChannel(channel, d->outputValues.size());
    return d->outputValues[channel];
}

unsigned short CSimAnalogOut::getNoOfChannels() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A table of 65536 entries does not fit 16 bits: a plain cast would give 0, so the count stops
    // at 65535.
    return static_cast<unsigned short>(std::min<std::size_t>(d->outputValues.size(), 0xFFFF));
}

IDeviceInterface* CSimAnalogOut::device()
{
    return d->device;
}

void CSimAnalogOut::addChannel(IRemoteIoChannel* channel)
{
    // The base class runs before the mutex is taken: std::mutex is not recursive, so a call back
    // to getNoOfChannels under the lock would deadlock.
    IAnalogOutInterface::addChannel(channel);
    const std::size_t number = channel->getChannelNr();
    std::lock_guard<std::mutex> lock(d->mutex);
    // From 32 entries, channel 40 gives 64, channel 64 gives 128 and channel 100 gives 200;
    // channel 40000 would ask for 80000 and gets 65536.
    const std::size_t size = d->outputValues.size();
    if (number < size)
        return;
    // Channel numbers are 16-bit: no table needs more than 65536 entries.
    const std::size_t newSize = std::min<std::size_t>(number < 2 * size ? 2 * size : 2 * number,
                                                      MaximumNumberOfChannels);
    d->outputValues.resize(newSize, 0.0);
}

double CSimAnalogOut::getSimulatedOutput(unsigned char channel) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    SimDetail::checkChannel(channel, d->outputValues.size());
    return d->outputValues[channel];
}

void CSimAnalogOut::setNumberOfChannels(unsigned short count)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->outputValues.resize(count, 0.0);
}

void CSimAnalogOut::storeOutput(unsigned int channel, double value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    SimDetail::checkChannel(channel, d->outputValues.size());
    d->outputValues[channel] = value;
}

CSimBus* CSimAnalogOut::simBus()
{
    return CSimBus::of(device());
}

} // namespace Orx
