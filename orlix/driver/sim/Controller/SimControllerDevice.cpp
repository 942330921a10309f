#include "orlix/driver/sim/Controller/SimControllerDevice.h"

#include "orlix/driver/sim/Controller/SimControllerChannel.h"
#include "orlix/driver/sim/SimChannelCheck_p.h"
#include "orlix/driver/sim/SimLoggers_p.h"

#include <log4cplus/loggingmacros.h>

#include <array>
#include <mutex>

namespace Orx {

class CSimControllerDevicePrivate
{
public:
    // Client threads may work on channels at the same time.
    std::mutex mutex;
    std::array<CSimControllerChannel, CSimControllerDevice::NumberOfChannels> channels;
};

CSimControllerDevice::CSimControllerDevice(const std::string& name)
    : CSimDeviceInterface(name), IControllerInterface(name),
      d(std::make_unique<CSimControllerDevicePrivate>())
{
}

CSimControllerDevice::~CSimControllerDevice() = default;

void CSimControllerDevice::admit(unsigned char channel) const
{
    checkBus();
    SimDetail::checkChannel(channel, NumberOfChannels);
}

void CSimControllerDevice::writeSetPoint(unsigned char channel, double value)
{
    admit(channel);
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " writeSetPoint(Channel " << unsigned(channel)
                                             << ", SetPointValue " << value << ")");
    std::lock_guard<std::mutex> lock(d->mutex);
    d->channels[channel].setSetPoint(value);
}

void CSimControllerDevice::writeManualControlValue(unsigned char channel, double value)
{
    admit(channel);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->channels[channel].setControlValue(value);
}

double CSimControllerDevice::readSetpoint(unsigned char channel)
{
    admit(channel);
    double setPoint = 0.0;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        setPoint = d->channels[channel].getSetPoint();
    }
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " readSetpoint(Channel " << unsigned(channel)
                                             << ") returns " << setPoint);
    return setPoint;
}

double CSimControllerDevice::readActualValue(unsigned char channel)
{
    admit(channel);
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->channels[channel].actualValue();
}

double CSimControllerDevice::readControlValue(unsigned char channel)
{
    admit(channel);
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->channels[channel].controlValue();
}

uint32_t CSimControllerDevice::readStatus(unsigned char channel)
{
    admit(channel);
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->channels[channel].status();
}

void CSimControllerDevice::startCalibration(unsigned char channel)
{
    admit(channel);
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " startCalibration(Channel " << unsigned(channel)
                                             << ")");
}

void CSimControllerDevice::enableControlLoop(unsigned char channel, bool enable)
{
    admit(channel);
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " enableControlLoop(Channel " << unsigned(channel)
                                             << " Enable " << (enable ? "true" : "false"));
    std::lock_guard<std::mutex> lock(d->mutex);
    d->channels[channel].setEnabled(enable);
}

void CSimControllerDevice::setManualMode(unsigned char channel, bool manual)
{
    admit(channel);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->channels[channel].setManualMode(manual);
}

bool CSimControllerDevice::isControlLoopEnabled(unsigned char channel)
{
    admit(channel);
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->channels[channel].isEnabled();
}

unsigned short CSimControllerDevice::getNoOfChannels() const
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " getNoOfChannels() returns " << NumberOfChannels);
    return NumberOfChannels;
}

IDeviceInterface* CSimControllerDevice::device()
{
    return this;
}

} // namespace Orx
