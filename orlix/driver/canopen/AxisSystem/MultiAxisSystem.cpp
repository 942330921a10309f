/*
 * Homes a group of axes level by level with a timer-driven state machine, and passes locking,
 * error texts and XY moves on to the member axes. findHome resets the indices and starts the
 * timer; each tick enters processAlarm, which either starts a whole priority level or checks one
 * axis of it, until the last axis is home. Callers and the timer share the homing state, so it is
 * used under the device lock, which is that of axis 0. setProperties must have filled the axis
 * list before homing or moves are requested.
 */
#include "orlix/driver/canopen/AxisSystem/MultiAxisSystem.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/common/SiUnits.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/driver/canopen/AxisSystem/AxisSystemSupport_p.h"
#include "orlix/driver/canopen/AxisSystem/AxisSystemTimer_p.h"
#include "zub/AlarmHandler.h"
#include "zub/AlarmTimer.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <vector>

namespace Orx {

namespace {

// In ms. A waiting tick confirms at most one axis, so a level of three axes needs at least three
// ticks, about 600 ms, after it was started.
constexpr unsigned int kStateInterval = 200;

const char* stateName(CMultiAxisSystem::eState state)
{
    switch (state) {
    case CMultiAxisSystem::STATE_IDLE:
        return "STATE_IDLE";
    case CMultiAxisSystem::STATE_HOMING_PRIORITY_LEVEL:
        return "STATE_HOMING_PRIORITY_LEVEL";
    case CMultiAxisSystem::STATE_WAITING_AXES_HOMNIG_ATTAINED:
        return "STATE_WAITING_AXES_HOMNIG_ATTAINED";
    }
    return "STATE_UNKNOWN";
}

// The homing sequence reports on this logger, not on the device's own.
log4cplus::Logger& sequenceLogger()
{
    // Created on first use and never deleted, so a late alarm can still log while other static
    // objects are torn down.
    static auto* logger = new log4cplus::Logger(log4cplus::Logger::getInstance("DeviceLogger"));
    return *logger;
}

// An axis without a homing interface counts as priority 0, so it can still be sorted; homingOf
// throws once its turn to home comes.
int priorityOf(IAxisInterface* axis)
{
    IHomingInterface* homing = axis->homingInterface();
    return homing ? homing->homingPriority() : 0;
}

IHomingInterface* homingOf(IAxisInterface* axis)
{
    IHomingInterface* homing = axis->homingInterface();
    if (!homing)
        throw CDeviceAccessException("Axis " + axis->device()->getName() + " cannot home");
    return homing;
}

} // namespace

class CMultiAxisSystemPrivate final : public Zub::IAlarmHandler
{
public:
    explicit CMultiAxisSystemPrivate(CMultiAxisSystem* system)
        : owner(system), stateTimer(kStateInterval, 0, this)
    {
    }

    bool processAlarm(Zub::CAlarmTimer* timer) override;
    void activateState(CMultiAxisSystem::eState next);
    void homingPriorityLevel();
    bool waitingAxesHomingAttained();

    CMultiAxisSystem* const owner;
    // Set by setProperties, read-only afterwards.
    std::vector<IAxisInterface*> axes;
    // The same axes sorted for homing; an index into this list is not an axis number.
    std::vector<IAxisInterface*> homingOrder;
    Zub::CRemoteDevice* node = nullptr;
    // The homing state, under the device lock.
    CMultiAxisSystem::eState state = CMultiAxisSystem::STATE_IDLE;
    bool homingAttained = false;
    // Number of axes confirmed home, and so the index of the next one to check.
    std::size_t homingIndex = 0;
    // One past the last axis told to home; homingIndex must catch up with it before the next level
    // starts.
    std::size_t startHomingIndex = 0;
    // Last member: destroyed (and its alarms waited for) first.
    CAxisSystemTimer stateTimer;
};

// Touches neither the timer nor the axes; callers hold the device lock and handle the timer
// themselves.
void CMultiAxisSystemPrivate::activateState(CMultiAxisSystem::eState next)
{
    state = next;
    LOG4CPLUS_TRACE(sequenceLogger(), "Activate state: " << stateName(next));
}

// The first callable is one step of the sequence, and its result tells whether the timer goes on.
// The second puts the sequence back to idle and not attained.
bool CMultiAxisSystemPrivate::processAlarm(Zub::CAlarmTimer* timer)
{
    return AxisSystemSupport::runHomingAlarm(
        owner, timer,
        [this] {
            switch (state) {
            case CMultiAxisSystem::STATE_IDLE:
                return Zub::CAlarmTimer::STOP_TIMER;
            case CMultiAxisSystem::STATE_HOMING_PRIORITY_LEVEL:
                homingPriorityLevel();
                return Zub::CAlarmTimer::RUN_TIMER;
            case CMultiAxisSystem::STATE_WAITING_AXES_HOMNIG_ATTAINED:
                return waitingAxesHomingAttained();
            }
            return Zub::CAlarmTimer::RUN_TIMER;
        },
        [this] {
            homingAttained = false;
            activateState(CMultiAxisSystem::STATE_IDLE);
        });
}

// Starts every axis that shares the priority of the first unconfirmed one. With sorted priorities
// 5, 5, 2 the first call starts entries 0 and 1 and leaves startHomingIndex at 2; once both are
// home, the next call starts entry 2 and leaves it at 3. The loop relies on equal priorities being
// adjacent in homingOrder.
void CMultiAxisSystemPrivate::homingPriorityLevel()
{
    startHomingIndex = homingIndex;
    const int priority = priorityOf(homingOrder[homingIndex]);
    do {
        IAxisInterface* axis = homingOrder[startHomingIndex];
        LOG4CPLUS_TRACE(sequenceLogger(),
                        "PriorityLevel " << priority << " homing " << axis->device()->getName());
        homingOf(axis)->findHome();
        ++startHomingIndex;
    } while (startHomingIndex < homingOrder.size() && priorityOf(homingOrder[startHomingIndex]) == priority);
    activateState(CMultiAxisSystem::STATE_WAITING_AXES_HOMNIG_ATTAINED);
}

// Checks one axis per tick in homing order, so an axis that finishes early is noticed only after
// those before it.
bool CMultiAxisSystemPrivate::waitingAxesHomingAttained()
{
    IAxisInterface* axis = homingOrder[homingIndex];
    if (!homingOf(axis)->isHomingAttained())
        return Zub::CAlarmTimer::RUN_TIMER;
    ++homingIndex;
    LOG4CPLUS_TRACE(sequenceLogger(), "Axis " << axis->device()->getName()
                                              << " homing attained - HomingIndex: " << homingIndex
                                              << "  StartHomingIndex: " << startHomingIndex);
    // Part of this level is still unconfirmed, so the state stays and the next tick checks the
    // following axis.
    if (homingIndex < startHomingIndex) {
        LOG4CPLUS_TRACE(sequenceLogger(), "HomingIndex < StartHomingIndex");
        return Zub::CAlarmTimer::RUN_TIMER;
    }
    if (homingIndex >= homingOrder.size()) {
        homingAttained = true;
        activateState(CMultiAxisSystem::STATE_IDLE);
        LOG4CPLUS_TRACE(sequenceLogger(), "HomingAttained = true -> STOP_STATEMACHINE_PROCESSING");
        return Zub::CAlarmTimer::STOP_TIMER;
    }
    activateState(CMultiAxisSystem::STATE_HOMING_PRIORITY_LEVEL);
    return Zub::CAlarmTimer::RUN_TIMER;
}

CMultiAxisSystem::CMultiAxisSystem(const std::string& name)
    : IDeviceInterface(name), IAxisSystem(name), d(new CMultiAxisSystemPrivate(this))
{
}

CMultiAxisSystem::~CMultiAxisSystem()
{
    // Closed while the owner is still a whole object, because an alarm hands the owner to
    // runHomingAlarm.
    d->stateTimer.close();
}

void CMultiAxisSystem::lockDeviceAccess() const
{
    AxisSystemSupport::deviceOf(d->axes, 0, getName())->lockDeviceAccess();
}

void CMultiAxisSystem::unlockDeviceAccess() const
{
    // Without axes lockDeviceAccess cannot have succeeded, so there is nothing to release and no
    // reason to throw.
    if (!d->axes.empty())
        d->axes.front()->device()->unlockDeviceAccess();
}

void CMultiAxisSystem::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    // Collected in a local list, so a failed lookup leaves the stored axes as they were; units
    // already set on earlier axes stay changed.
    std::vector<IAxisInterface*> axes;
    const SiUnits::CUnit millimetre(-3, 1, 1);
    for (const auto& child : properties.get_child("AxisList")) {
        IAxisInterface* axis = IAxisInterface::NameServer.lookup(child.second.get<std::string>("<xmlattr>.Device"));
        axis->siUnits()->setPositionUnit(millimetre);
        axis->siUnits()->setVelocityUnit(millimetre);
        axes.push_back(axis);
    }
    // The first axis carries the lock and the CANopen node.
    AxisSystemSupport::axisAt(axes, 0, getName());
    std::vector<IAxisInterface*> order = axes;
    // Highest priority first, and equal priorities keep their AxisList order: priorities 1, 3, 3
    // give the order 1, 2, 0. The unsorted list is kept as well, since axes 0 and 1 must remain X
    // and Y.
    std::stable_sort(order.begin(), order.end(),
                     [](IAxisInterface* a, IAxisInterface* b) { return priorityOf(a) > priorityOf(b); });
    d->node = AxisSystemSupport::canopenNodeOf(axes.front());
    d->axes = std::move(axes);
    d->homingOrder = std::move(order);
    d->stateTimer.setName(getName() + "_StateMachineProcessor");
}

void CMultiAxisSystem::connectToDevice()
{
}

uint32_t CMultiAxisSystem::readLastDevErr()
{
    return AxisSystemSupport::readLastDevErr(d->node, d->axes);
}

std::string CMultiAxisSystem::getDevErrMsg(uint32_t error) const
{
    return AxisSystemSupport::deviceOf(d->axes, 0, getName())->getDevErrMsg(error);
}

IObjectDictionaryInterface* CMultiAxisSystem::getObjectDictionaryInterface()
{
    return AxisSystemSupport::deviceOf(d->axes, 0, getName())->getObjectDictionaryInterface();
}

int CMultiAxisSystem::axisNumber() const
{
    return static_cast<int>(d->axes.size());
}

IAxisInterface* CMultiAxisSystem::axisAt(int index) const
{
    return AxisSystemSupport::axisAt(d->axes, index, getName());
}

void CMultiAxisSystem::findHome()
{
    CDeviceAcessGuard guard(this);
    d->homingAttained = false;
    // Has to come before the new state is set, because it switches to idle and stops the timer.
    stopMovement();
    d->homingIndex = 0;
    d->startHomingIndex = 0;
    d->activateState(STATE_HOMING_PRIORITY_LEVEL);
    d->stateTimer.start();
}

bool CMultiAxisSystem::isHomingAttained() const
{
    CDeviceAcessGuard guard(this);
    return d->homingAttained;
}

void CMultiAxisSystem::stopMovement()
{
    CDeviceAcessGuard guard(this);
    // Idle is set before the timer is stopped, so a tick that still gets through finds nothing to
    // do and ends the timer. homingAttained is left alone: a completed homing stays valid after a
    // stop, while findHome has already cleared it for a running one.
    d->activateState(STATE_IDLE);
    d->stateTimer.stop();
    for (IAxisInterface* axis : d->axes)
        axis->stopMove();
}

void CMultiAxisSystem::moveToPositionXY(const CPoint& position, double velocityFactor)
{
    CDeviceAcessGuard guard(this);
    AxisSystemSupport::checkSpeedFactor(velocityFactor);
    AxisSystemSupport::checkTarget(position);
    // Both axes are looked up before the first move, so a missing Y axis throws while X still
    // stands.
    IAxisInterface* x = AxisSystemSupport::axisAt(d->axes, 0, getName());
    IAxisInterface* y = AxisSystemSupport::axisAt(d->axes, 1, getName());
    x->moveToPos(position.x(), AxisSystemSupport::velocityOf(x, velocityFactor));
    y->moveToPos(position.y(), AxisSystemSupport::velocityOf(y, velocityFactor));
}

CPoint CMultiAxisSystem::actualPositionXY()
{
    CDeviceAcessGuard guard(this);
    IAxisInterface* x = AxisSystemSupport::axisAt(d->axes, 0, getName());
    IAxisInterface* y = AxisSystemSupport::axisAt(d->axes, 1, getName());
    return CPoint(x->actualPosition(), y->actualPosition());
}

CMultiAxisSystem::eState CMultiAxisSystem::state() const
{
    CDeviceAcessGuard guard(this);
    return d->state;
}

} // namespace Orx
