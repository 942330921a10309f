/*
 * Simulates analog inputs from a table of stored values: a setter overwrites an entry and sends a
 * channel event, and a read returns the entry with rand-based noise. Reads, status queries and
 * calibration first ask the bus of the carrying device, while the setters and simulatedInput work
 * without it. A read also starts a periodic timer, whose alarm sends events but changes no value.
 * The timer calls back into this object, so it has to be stopped before the object goes.
 */
#include "orlix/driver/sim/AnalogIn/SimAnalogIn.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimAlarmBarrier_p.h"
#include "orlix/driver/sim/SimChannelCheck_p.h"
#include "orlix/driver/sim/SimLoggers_p.h"
#include "zub/AlarmTimer.h"

#include <log4cplus/loggingmacros.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Orx {

class CSimAnalogInPrivate
{
public:
    CSimAnalogInPrivate(const std::string& name, IDeviceInterface* device) : name(name), device(device)
    {
        // Before C++20 a default-constructed std::atomic has no defined value, so the entries are
        // set one by one.
        for (auto& value : inputValues)
            value = 0.0;
    }

    const std::string name;
    IDeviceInterface* const device;
    // Written by clients, read by clients; the alarm only counts them.
    std::array<std::atomic<double>, CSimAnalogIn::NumberOfChannels> inputValues;
    // One start at a time, so the generator is seeded once per start.
    std::mutex startMutex;
    // Declared after the values and the mutex, so it is destroyed before them.
    std::unique_ptr<Zub::CAlarmTimer> noiseSimulationTimer;
};

CSimAnalogIn::CSimAnalogIn(const std::string& name, IDeviceInterface* device)
    : IAnalogInInterface(name), d(std::make_unique<CSimAnalogInPrivate>(name, device))
{
    d->noiseSimulationTimer = std::make_unique<Zub::CAlarmTimer>(NoiseIntervalMs, 0, this);
    d->noiseSimulationTimer->setName("CSimAnalogIn::NoiseSimulationTimer");
}

CSimAnalogIn::~CSimAnalogIn()
{
    stopNoiseSimulation();
}

double CSimAnalogIn::readInput(unsigned char channel)
{
    CSimBus::checkConnected(simBus(), d->name);
    SimDetail::checkChannel(channel, NumberOfChannels);
    startNoiseSimulation();
    return noisyValue(d->inputValues[channel]);
}

unsigned int CSimAnalogIn::readStatus(unsigned char /*channel*/)
{
    CSimBus::checkConnected(simBus(), d->name);
    return 0;
}

void CSimAnalogIn::startCalibration(unsigned char channel)
{
    CSimBus::checkConnected(simBus(), d->name);
    LOG4CPLUS_TRACE(SimLog::simLogger(),
                    "CSimAnalogIn::startCalibration(Channel " << unsigned(channel) << ")");
}

unsigned short CSimAnalogIn::getNoOfChannels() const
{
    return NumberOfChannels;
}

IDeviceInterface* CSimAnalogIn::device()
{
    return d->device;
}

void CSimAnalogIn::setSimulatedInput(unsigned char channel, double value)
{
    SimDetail::checkChannel(channel, NumberOfChannels);
    d->inputValues[channel] = value;
    emitChannelEvent(channel, 1);
}

void CSimAnalogIn::setInputsFromProperties(const boost::property_tree::ptree& tree)
{
    // Going through setSimulatedInput means that loading a configuration also sends one event per
    // channel, even where the value stays the same.
    for (unsigned int channel = 0; channel < getNoOfChannels(); ++channel) {
        setSimulatedInput(static_cast<unsigned char>(channel),
                          SimDetail::configuredAnalogInput(tree, channel));
    }
}

bool CSimAnalogIn::processAlarm(Zub::CAlarmTimer* /*timer*/)
{
    const CSimBus* bus = simBus();
    if (bus == nullptr || !bus->isConnected())
        return Zub::CAlarmTimer::STOP_TIMER;
    for (unsigned short channel = 0; channel < getNoOfChannels(); ++channel)
        emitChannelEvent(channel, 1);
    return Zub::CAlarmTimer::RUN_TIMER;
}

double CSimAnalogIn::simulatedInput(unsigned char channel) const
{
    SimDetail::checkChannel(channel, NumberOfChannels);
    return d->inputValues[channel];
}

bool CSimAnalogIn::isNoiseSimulationRunning() const
{
    return d->noiseSimulationTimer->isStarted();
}

double CSimAnalogIn::noisyValue(double value) const
{
    const int r = std::rand();
    // The remainder 0 to 99 becomes an offset in steps of 0.1: for a value of 2.0, remainder 0
    // returns -3.0, 50 returns 2.0 and 99 returns 6.9.
    return (value - 5.0) + static_cast<double>(r % 100) * 10.0 / 100.0;
}

CSimBus* CSimAnalogIn::simBus() const
{
    return CSimBus::of(d->device);
}

void CSimAnalogIn::startNoiseSimulation()
{
    std::lock_guard<std::mutex> lock(d->startMutex);
    Zub::CAlarmTimer& timer = *d->noiseSimulationTimer;
    if (timer.isStarted())
        return;
    const CSimBus* bus = simBus();
    if (bus != nullptr && bus->isConnected() && timer.getInterval() != 0) {
        timer.start();
        // The same seed at each start makes the noise sequence repeatable, as long as nothing else
        // in the process draws from rand.
        std::srand(0);
    }
}

void CSimAnalogIn::stopNoiseSimulation()
{
    SimDetail::stopAndWaitForAlarms(*d->noiseSimulationTimer);
}

} // namespace Orx
