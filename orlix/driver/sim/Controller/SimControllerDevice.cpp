/*
 * Stores the values of 32 channels behind one mutex, so calls on different channels also wait for
 * each other. Each channel operation goes through admit, which returns a CChannelAccess, a lock
 * holder that also points to the channel. The lock lasts as long as that object: to the end of the
 * statement for a temporary, to the end of the method for a named one. getNoOfChannels and device
 * skip this path.
 */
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

class CSimControllerDevice::CChannelAccess
{
public:
    CChannelAccess(std::mutex& mutex, CSimControllerChannel& channel)
        : m_Lock(mutex), m_Channel(channel)
    {
    }
    // Const and yet gives a writable channel, because the member is a reference; a const access
    // can therefore still call setSetPoint.
    CSimControllerChannel* operator->() const { return &m_Channel; }

private:
    std::unique_lock<std::mutex> m_Lock;
    CSimControllerChannel& m_Channel;
};

CSimControllerDevice::CSimControllerDevice(const std::string& name)
    : CSimDeviceInterface(name), IControllerInterface(name),
      d(std::make_unique<CSimControllerDevicePrivate>())
{
}

CSimControllerDevice::~CSimControllerDevice() = default;

CSimControllerDevice::CChannelAccess CSimControllerDevice::admit(unsigned char channel)
{
    // Both checks run before the lock is taken. Channel 31 passes, 32 throws.
    checkBus();
    SimDetail::checkChannel(channel, NumberOfChannels);
    // The mutex is not recursive: a thread that still holds an access must not call admit again.
    return CChannelAccess(d->mutex, d->channels[channel]);
}

void CSimControllerDevice::writeSetPoint(unsigned char channel, double value)
{
    // Named so that the lock covers both the trace and the store; concurrent writes are then
    // logged in the order they take effect.
    const CChannelAccess access = admit(channel);
    // The cast prints the number; as an unsigned char, channel 10 would go out as a line feed.
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " writeSetPoint(Channel " << unsigned(channel)
                                             << ", SetPointValue " << value << ")");
    access->setSetPoint(value);
}

void CSimControllerDevice::writeManualControlValue(unsigned char channel, double value)
{
    // Only the control value changes: after a set point of 5 and a manual 2, readActualValue still
    // gives 5. The next writeSetPoint overwrites the 2.
    admit(channel)->setControlValue(value);
}

double CSimControllerDevice::readSetpoint(unsigned char channel)
{
    // The value is copied out and the lock released before the trace.
    const double setPoint = admit(channel)->getSetPoint();
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " readSetpoint(Channel " << unsigned(channel)
                                             << ") returns " << setPoint);
    return setPoint;
}

double CSimControllerDevice::readActualValue(unsigned char channel)
{
    return admit(channel)->actualValue();
}

double CSimControllerDevice::readControlValue(unsigned char channel)
{
    return admit(channel)->controlValue();
}

uint32_t CSimControllerDevice::readStatus(unsigned char channel)
{
    return admit(channel)->status();
}

void CSimControllerDevice::startCalibration(unsigned char channel)
{
    // Called for its checks; the lock ends with this statement and no channel value changes.
    admit(channel);
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " startCalibration(Channel " << unsigned(channel)
                                             << ")");
}

void CSimControllerDevice::enableControlLoop(unsigned char channel, bool enable)
{
    const CChannelAccess access = admit(channel);
    LOG4CPLUS_TRACE(SimLog::simLogger(), "CSimControllerDevice " << CSimDeviceInterface::getName()
                                             << " enableControlLoop(Channel " << unsigned(channel)
                                             << " Enable " << (enable ? "true" : "false"));
    access->setEnabled(enable);
}

void CSimControllerDevice::setManualMode(unsigned char channel, bool manual)
{
    admit(channel)->setManualMode(manual);
}

bool CSimControllerDevice::isControlLoopEnabled(unsigned char channel)
{
    // True until enableControlLoop switches it off, since channels start enabled.
    return admit(channel)->isEnabled();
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
