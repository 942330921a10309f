/*
 * Runs homing as one shot of an alarm timer. findHome goes through startRun, which checks the bus,
 * clears the failure flag and starts the timer; when the wait is over, processAlarm zeroes the
 * axis on the timer's thread. isHomingAttained combines the timer's state with that flag. The axis
 * pointer is not owned and the alarm uses it, so a pending run has to be stopped before the axis
 * goes.
 */
#include "orlix/driver/sim/Axis/SimHomingInterface.h"

#include "orlix/driver/sim/Axis/SimAxis.h"
#include "orlix/driver/sim/Bus/SimBus.h"
#include "orlix/driver/sim/SimAlarmBarrier_p.h"
#include "orlix/driver/sim/SimLoggers_p.h"
#include "zub/AlarmTimer.h"

#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <utility>

namespace Orx {

namespace {

// The timer of the wait, whose time base the homing can hand over.
class CSimHomingTimer : public Zub::CAlarmTimer
{
public:
    using Zub::CAlarmTimer::CAlarmTimer;
    using Zub::CAlarmTimer::setClock;
};

} // namespace

class CSimHomingInterfacePrivate
{
public:
    explicit CSimHomingInterfacePrivate(CSimAxis* axis) : axis(axis) {}

    const std::string& axisName() const { return axis->device()->getName(); }

    // Bus check, then a new run of the homing timer.
    void startRun()
    {
        // Throws before anything changes, so a refused call leaves a pending run and the last
        // result as they were.
        CSimBus::checkConnected(axis->simBus(), axisName());
        // Cleared before the start, since the alarm of the new run may set it again.
        failed = false;
        alarmTimer->start();
    }

    CSimAxis* const axis;
    std::unique_ptr<CSimHomingTimer> alarmTimer;
    std::atomic<double> homingSwitchSpeed{1000.0};
    std::atomic<double> homingOffset{0.0};
    // The last run ended without zeroing the axis.
    std::atomic<bool> failed{false};
};

CSimHomingInterface::CSimHomingInterface(CSimAxis* axis)
    : d(std::make_unique<CSimHomingInterfacePrivate>(axis))
{
    // Made here and not in the private part, because the timer needs this object as its alarm
    // handler.
    d->alarmTimer = std::make_unique<CSimHomingTimer>(HomingDurationMs, 1, this);
    d->alarmTimer->setName("CSimHomingInterface::m_AlarmTimer");
}

CSimHomingInterface::~CSimHomingInterface()
{
    // The alarm uses d and this object, so it must be over before either is destroyed.
    stop();
}

void CSimHomingInterface::setHomingSwitchSpeed(double speed)
{
    d->homingSwitchSpeed = speed;
}

double CSimHomingInterface::getHomingSwitchSpeed()
{
    return d->homingSwitchSpeed;
}

void CSimHomingInterface::setHomingIndexSpeed(double speed)
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), d->axisName() << " setHomingIndexSpeed(" << speed);
}

void CSimHomingInterface::setHomingOffset(double offset)
{
    d->homingOffset = offset;
    LOG4CPLUS_TRACE(SimLog::simLogger(), d->axisName() << " setHomingOffset(" << offset);
}

double CSimHomingInterface::getHomingOffset()
{
    return d->homingOffset;
}

void CSimHomingInterface::findHome(int method)
{
    d->startRun();
    LOG4CPLUS_TRACE(SimLog::simLogger(), d->axisName() << " findHome() with method: " << method);
}

void CSimHomingInterface::findHome()
{
    d->startRun();
    LOG4CPLUS_TRACE(SimLog::simLogger(), d->axisName() << " findHome()");
}

void CSimHomingInterface::setHomingMethod(int method)
{
    LOG4CPLUS_TRACE(SimLog::simLogger(), d->axisName() << " Set homing method to: " << method);
}

bool CSimHomingInterface::isHomingAttained()
{
    // After a failed run the timer stands too, so the flag is what tells the two endings apart.
    return !d->alarmTimer->isStarted() && !d->failed;
}

void CSimHomingInterface::setAlarmClock(std::shared_ptr<Zub::CAlarmClock> clock)
{
    d->alarmTimer->setClock(std::move(clock));
}

bool CSimHomingInterface::processAlarm(Zub::CAlarmTimer* timer)
{
    // An alarm of another timer is left running and does not touch the axis.
    if (timer != d->alarmTimer.get())
        return Zub::CAlarmTimer::RUN_TIMER;
    try {
        d->axis->zeroPositionAndStop();
    } catch (const std::exception& e) {
        // No caller to report to on the timer's thread: a homing that did
        // not happen must not be reported as attained.
        d->failed = true;
        LOG4CPLUS_WARN(SimLog::simLogger(),
                       d->axisName() << " homing ended without zeroing the axis: " << e.what());
    }
    return Zub::CAlarmTimer::STOP_TIMER;
}

void CSimHomingInterface::stop()
{
    SimDetail::stopAndWaitForAlarms(*d->alarmTimer);
}

} // namespace Orx
