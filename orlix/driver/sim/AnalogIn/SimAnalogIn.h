// 32 simulated analog inputs. A read returns the stored value with read
// noise added; a 200 ms timer tells the bound channels five times a second
// that a new reading is available. The timer starts with the first read on a
// connected bus and ends with the first alarm after the bus went down.
#pragma once

#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/driver/sim/AnalogIn/ISimAnalogInInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"
#include "zub/AlarmHandler.h"

#include <memory>
#include <string>

namespace Zub {
class CAlarmTimer;
}

namespace Orx {

class CSimBus;
class CSimAnalogInPrivate;

class ORLIX_SIM_EXPORT CSimAnalogIn : public IAnalogInInterface,
                                      public ISimAnalogInInterface,
                                      public Zub::IAlarmHandler
{
public:
    static constexpr unsigned short NumberOfChannels = 32;
    static constexpr unsigned int NoiseIntervalMs = 200;

    // device carries the inputs; its bus is the one every check asks.
    CSimAnalogIn(const std::string& name, IDeviceInterface* device);
    CSimAnalogIn(const CSimAnalogIn&) = delete;
    CSimAnalogIn& operator=(const CSimAnalogIn&) = delete;
    ~CSimAnalogIn() override;

    // Bus check, channel check, starts the noise timer, then the stored
    // value with noise.
    double readInput(unsigned char channel) override;
    // Bus check; always 0.
    unsigned int readStatus(unsigned char channel) override;
    // Bus check; only logged.
    void startCalibration(unsigned char channel) override;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    // No bus check. A channel from 32 on throws std::out_of_range and
    // stores nothing; otherwise the value is stored and channel event 1 sent.
    void setSimulatedInput(unsigned char channel, double value) override;
    void setInputsFromProperties(const boost::property_tree::ptree& tree) override;

    // The noise timer's alarm: channel event 1 to every channel while the
    // bus is connected; ends the timer once it is not.
    bool processAlarm(Zub::CAlarmTimer* timer) override;

    // The stored value of a channel, without noise or bus check.
    double simulatedInput(unsigned char channel) const;
    // The noise timer runs.
    bool isNoiseSimulationRunning() const;

protected:
    // (x - 5.0) + (rand() % 100) * 10.0 / 100.0: from x - 5.0 to x + 4.9.
    double noisyValue(double value) const;
    CSimBus* simBus() const;
    // Starts the timer when it is stopped, the bus connected and the interval
    // not 0, and then seeds rand with 0.
    void startNoiseSimulation();
    // Stops the timer and waits until no alarm of it runs. A derived device
    // calls it first in its destructor, before the alarm could reach a
    // half-destroyed object.
    void stopNoiseSimulation();

private:
    std::unique_ptr<CSimAnalogInPrivate> d;
};

} // namespace Orx
