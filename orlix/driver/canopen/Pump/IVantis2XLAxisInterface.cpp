/*
 * Gives a pump axis its service functions: force limit, software position limits, six I/O channels
 * and the complex tasks. The object finds its axis, device and object dictionary by casting itself
 * sideways, so the concrete class must derive from those three interfaces as well. setProperties
 * supplies the configured limits, and connectInterface then looks up the channels and starts the
 * state machine; accessors that need a channel throw until it is bound. Starting or stopping a
 * task only queues a trigger, which acts when processComplexTask or runComplexTask makes a pass
 * under the processing mutex.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface.h"
#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface_p.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/SiUnits.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IObjectDictionaryInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "zub/EnumStringMap.h"
#include "zub/ErrorCodes.h"
#include "zub/Thread.h"
#include "zub/Transition.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace Orx {

namespace {

const unsigned short kForceLimitIndex = 0x2F00;
// The CiA 402 software position limit: sub 1 is the minimum, sub 2 the maximum.
const unsigned short kSoftwareLimitIndex = 0x607D;

// Loads the pointer once, so the value tested against null is the value returned even if a connect
// rebinds the channel meanwhile. An unbound channel is logged and thrown as a wrong device state.
template <typename Channel>
Channel* bound(const std::atomic<Channel*>& channel, const IVantis2XLAxisInterface* owner)
{
    Channel* result = channel.load();
    if (result == nullptr)
    {
        const std::string text = "Service channels of " + owner->device()->getName()
                                 + " are bound when the device connects; connect it first";
        logThrow("Orx::CDeviceAccessException", text);
        throw CDeviceAccessException(ZUB_ERR_WRONG_DEVICE_STATE, text);
    }
    return result;
}

} // namespace

// --- private part ---------------------------------------------------------------------

IVantis2XLAxisInterfacePrivate::IVantis2XLAxisInterfacePrivate(IVantis2XLAxisInterface* q)
    : owner(q), stateMachine(this), taskPause([](unsigned int ms) { Zub::CThread::sleep(ms); })
{
}

// Keeps a single set of values, so a second save before the restore replaces the first. The force
// limit is read back from the drive, not taken from the configuration, so whichever limit was in
// force is the one restored.
void IVantis2XLAxisInterfacePrivate::saveMotionProfileAndForceLimit()
{
    IAxisInterface* axis = owner->axisInterface();
    savedAcceleration = axis->acceleration();
    savedDeceleration = axis->deceleration();
    savedForceLimit = owner->readForceLimit();
}

// Needs an earlier save: the saved fields start at 0.0 and would be written to the axis and the
// drive as they are.
void IVantis2XLAxisInterfacePrivate::restoreMotionProfileAndForceLimit()
{
    owner->axisInterface()->setMotionProfile(savedAcceleration, savedDeceleration);
    owner->writeForceLimit(savedForceLimit);
}

// The value is in device position units; callers convert from SI first. The 4 is the size of the
// 32-bit value.
void IVantis2XLAxisInterfacePrivate::writeLimit(unsigned char subIndex, std::int32_t value)
{
    owner->objectDictionary()->writeObjDicEntry(&value, 4, kSoftwareLimitIndex, subIndex, true);
}

CAnalogInChannel* IVantis2XLAxisInterfacePrivate::forceSensorChannel() const
{
    return bound(forceSensor, owner);
}

CDigitalInChannel* IVantis2XLAxisInterfacePrivate::syringeSensorChannel() const
{
    return bound(syringeSensor, owner);
}

// --- interface ------------------------------------------------------------------------

IVantis2XLAxisInterface::IVantis2XLAxisInterface() : d(new IVantis2XLAxisInterfacePrivate(this)) {}

// Defined here because the unique_ptr can only delete the private part where its type is complete.
IVantis2XLAxisInterface::~IVantis2XLAxisInterface() = default;

void IVantis2XLAxisInterface::initStateMachine()
{
    d->stateMachine.createStates();
}

// Replaces the sleep inside the tasks and also the wait between passes of runComplexTask. The
// function object has no lock of its own, so set it while no task is being processed.
void IVantis2XLAxisInterface::setTaskPause(std::function<void(unsigned int)> pause)
{
    d->taskPause = std::move(pause);
}

// A cross cast to a sibling base class, which works only once the derived object exists; called
// from this class's own constructor it would throw. The const_cast is there so that const methods
// can reach the axis too.
IAxisInterface* IVantis2XLAxisInterface::axisInterface() const
{
    auto* result = dynamic_cast<IAxisInterface*>(const_cast<IVantis2XLAxisInterface*>(this));
    if (result == nullptr)
        throwLogged<std::runtime_error>("std::runtime_error",
                                        "Cannot cast IVantis2XLAxisInterface interface  to a valid IAxisInterface");
    return result;
}

IDeviceInterface* IVantis2XLAxisInterface::device() const
{
    auto* result = dynamic_cast<IDeviceInterface*>(const_cast<IVantis2XLAxisInterface*>(this));
    if (result == nullptr)
        throwLogged<std::runtime_error>(
            "std::runtime_error", "Cannot cast IVantis2XLAxisInterface interface  to a valid IDeviceInterface");
    return result;
}

IObjectDictionaryInterface* IVantis2XLAxisInterface::objectDictionary() const
{
    auto* result = dynamic_cast<IObjectDictionaryInterface*>(const_cast<IVantis2XLAxisInterface*>(this));
    if (result == nullptr)
        throwLogged<std::runtime_error>(
            "std::runtime_error",
            "Cannot cast IVantis2XLAxisInterface interface  to a valid IObjectDictionaryInterface");
    return result;
}

// Forces are in kN, but position and velocity are in device units and are converted when read. A
// missing or unreadable key throws, because no default is given.
void IVantis2XLAxisInterface::setProperties(const boost::property_tree::ptree& properties)
{
    d->maxForce = properties.get<double>("ForceSensor.<xmlattr>.Max_kN");
    d->serviceMaxForce = properties.get<double>("ForceSensor.<xmlattr>.ServiceMax_kN");
    d->serviceMaxPosition = properties.get<std::int32_t>("MaxPosition.<xmlattr>.Service");
    d->serviceMaxVelocity = properties.get<std::uint32_t>("MaxVelocity.<xmlattr>.Service");
}

// Reads the names from the device's properties, so those must be set before connecting. A missing
// key throws, and connectInterface then does not start the state machine.
void IVantis2XLAxisInterface::bindChannels()
{
    const boost::property_tree::ptree& properties = device()->properties();
    d->forceSensor = CAnalogInChannel::NameServer.lookup(properties.get<std::string>("ForceSensor.<xmlattr>.Channel"));
    d->syringeSensor =
        CDigitalInChannel::NameServer.lookup(properties.get<std::string>("SyringeSensor.<xmlattr>.Channel"));
    d->safetyOverrideOutput =
        CDigitalOutChannel::NameServer.lookup(properties.get<std::string>("SafetyOverrideOutput.<xmlattr>.Channel"));
    d->couplingSensor =
        CDigitalInChannel::NameServer.lookup(properties.get<std::string>("CouplingSensor.<xmlattr>.Channel"));
    d->limitForward = CDigitalInChannel::NameServer.lookup(properties.get<std::string>("LimitForward.<xmlattr>.Channel"));
    d->limitReverse = CDigitalInChannel::NameServer.lookup(properties.get<std::string>("LimitReverse.<xmlattr>.Channel"));
}

void IVantis2XLAxisInterface::connectInterface()
{
    bindChannels();
    // The override goes off before the state machine starts, so no task begins with it left on
    // from earlier.
    d->safetyOverrideOutput.load()->writeOn(false);
    std::lock_guard<std::recursive_mutex> processing(d->processing);
    d->stateMachine.start();
}

// Waits for a pass that is running in another thread, because that pass holds the same mutex.
void IVantis2XLAxisInterface::disconnectInterface()
{
    std::lock_guard<std::recursive_mutex> processing(d->processing);
    d->stateMachine.stop();
}

// The service limit is stored in device units and converted here, while axisMaxPosition is
// returned as it is. The guard keeps the mode from changing between the test and the result.
double IVantis2XLAxisInterface::currentMaxPosition()
{
    CDeviceAcessGuard guard(device());
    if (d->serviceMode)
        return axisInterface()->toSiPosition(static_cast<double>(d->serviceMaxPosition.load()));
    return axisMaxPosition();
}

double IVantis2XLAxisInterface::currentMaxVelocity()
{
    CDeviceAcessGuard guard(device());
    if (d->serviceMode)
        return axisInterface()->siUnits()->toVelocityUnit(static_cast<double>(d->serviceMaxVelocity.load()));
    return axisMaxVelocity();
}

// Switches the force limit and both software position limits together. A call for the mode already
// active writes nothing and leaves the axis alone. Otherwise the axis is disabled while the limits
// change and enabled again only if it was enabled before.
void IVantis2XLAxisInterface::enableServiceMode(bool enable)
{
    CDeviceAcessGuard guard(device());
    if (enable == d->serviceMode)
        return;
    d->serviceMode = enable;
    IAxisInterface* axis = axisInterface();
    const bool wasEnabled = axis->isEnabled();
    if (wasEnabled)
        axis->disable();
    writeForceLimit(enable ? d->serviceMaxForce : d->maxForce);
    // Uses axisMaxPosition rather than currentMaxPosition: the mode flag is already set, so the
    // latter would return the service limit instead of the normal travel.
    const auto maxDev = static_cast<std::int32_t>(axis->toDevicePosition(axisMaxPosition()));
    const auto minDev = static_cast<std::int32_t>(axis->toDevicePosition(axis->minPosition()));
    // 10 mm in device units, like the two limits it is added to.
    const auto tenMm =
        static_cast<std::int32_t>(axis->siUnits()->toDevicePositionUnit(10.0, SiUnits::CUnit(-3, 1, 1)));
    // With minDev 0, maxDev 50000 and tenMm 1000, service mode writes 0 - 1000 - 50000 = -51000 as
    // the minimum and the service position as the maximum; normal mode writes 0 and 50000.
    d->writeLimit(2, enable ? d->serviceMaxPosition.load() : maxDev);
    // In service mode the reverse limit lies the whole normal travel plus
    // 10 mm below the normal minimum.
    d->writeLimit(1, enable ? minDev - tenMm - std::abs(maxDev) : minDev);
    if (wasEnabled)
        axis->enable();
}

bool IVantis2XLAxisInterface::isServiceModeEnabled() const
{
    CDeviceAcessGuard guard(device());
    return d->serviceMode;
}

// The configured limit for the current mode; readForceLimit asks the drive, which may hold another
// value.
double IVantis2XLAxisInterface::forceLimit() const
{
    CDeviceAcessGuard guard(device());
    return d->serviceMode ? d->serviceMaxForce : d->maxForce;
}

// The drive takes whole newtons as a signed 32-bit number. NaN, infinity and values beyond that
// range are refused before the cast, whose result would otherwise be undefined. The fraction is
// cut off, not rounded: 0.4567 kN is written as 456.
void IVantis2XLAxisInterface::writeForceLimit(double kN)
{
    if (!std::isfinite(kN) || std::fabs(kN * 1000.0) > 2147483647.0)
        throwLoggedRange<COutOfRangeException>("Orx::COutOfRangeException", -2147483.647, kN, 2147483.647,
                                               "Force limit of " + device()->getName());
    std::int32_t newton = static_cast<std::int32_t>(kN * 1000.0);
    objectDictionary()->writeObjDicEntry(&newton, 4, kForceLimitIndex, 1, true);
}

double IVantis2XLAxisInterface::readForceLimit()
{
    std::int32_t newton = 0;
    objectDictionary()->readObjDicEntry(&newton, 4, kForceLimitIndex, 1, true);
    return newton / 1000.0;
}

// The override output inverts the meaning of the sensor. With the override off, a sensor that is
// on counts as active; with the override on, a sensor that is off does.
bool IVantis2XLAxisInterface::isCouplingSensorActive() const
{
    return bound(d->safetyOverrideOutput, this)->isOn() != bound(d->couplingSensor, this)->isOn();
}

bool IVantis2XLAxisInterface::isLimitSwitchActive(bool forward) const
{
    return forward ? bound(d->limitForward, this)->isOn() : bound(d->limitReverse, this)->isOn();
}

void IVantis2XLAxisInterface::enableSafetyOverride(bool on)
{
    bound(d->safetyOverrideOutput, this)->writeOn(on);
}

// Takes the service velocity whether or not service mode is on.
void IVantis2XLAxisInterface::moveToLimitWithServiceVelocity()
{
    IAxisInterface* axis = axisInterface();
    axis->moveToLimit(axis->siUnits()->toVelocityUnit(static_cast<double>(d->serviceMaxVelocity.load())));
}

// A task number without a start transition is ignored silently; runComplexTask checks the range
// itself and throws.
void IVantis2XLAxisInterface::startComplexTask(unsigned int task)
{
    if (Zub::CTransition* start = d->stateMachine.startTransition(task))
        start->trigger(Zub::TriggerQueued);
}

void IVantis2XLAxisInterface::stopComplexTask()
{
    if (Zub::CTransition* stop = d->stateMachine.stopTransition())
        stop->trigger(Zub::TriggerQueued);
}

bool IVantis2XLAxisInterface::isComplexTaskRunning() const
{
    return !d->idle;
}

void IVantis2XLAxisInterface::processComplexTask()
{
    std::lock_guard<std::recursive_mutex> processing(d->processing);
    d->stateMachine.process();
}

// Blocks until the task has ended. The mutex is held for the start and for each pass but not
// during the pauses, so another thread can process or stop the task in between.
int IVantis2XLAxisInterface::runComplexTask(unsigned int task)
{
    if (task > InitEncoder)
        throwLoggedRange<COutOfRangeException>("Orx::COutOfRangeException", 0, task, InitEncoder,
                                               "Complex task of " + device()->getName());
    {
        // The idle test, the start and the first pass share one lock, so two callers cannot both
        // find the machine idle and start a task.
        std::lock_guard<std::recursive_mutex> processing(d->processing);
        // The idle flag is also false before the machine has started, so this one test refuses
        // both a busy axis and an unconnected one.
        if (isComplexTaskRunning())
        {
            const std::string text = device()->getName() + " is not idle: connect it, or wait for its task to end";
            logThrow("Orx::CDeviceAccessException", text);
            throw CDeviceAccessException(ZUB_ERR_WRONG_DEVICE_STATE, text);
        }
        // Cleared before the start, so the code of an earlier task is not returned for this one.
        d->lastTaskError = 0;
        startComplexTask(task);
        // This pass takes up the queued trigger. Without it the loop below could still see the
        // machine idle and return before the task had begun.
        d->stateMachine.process();
    }
    while (isComplexTaskRunning())
    {
        d->pause(ProcessingIntervalMs);
        processComplexTask();
    }
    return d->lastTaskError;
}

// The map is filled by the initialiser of a static local, which runs once even when several
// threads make the first call together.
std::string IVantis2XLAxisInterface::complexTaskErrorText(int code)
{
    static Zub::CEnumStringMap texts;
    static const bool filled = [] {
        texts.insert(TaskExceptionError, "Complex task aborted because an exception or error occurred");
        texts.insert(CouplingSensorActiveError, "Complex task aborted because of active coupling sensor");
        texts.insert(ConditionNotMetError, "Complex task aborted because a certain condition was not like expected");
        return true;
    }();
    (void)filled;
    return texts.toString(code, std::string());
}

IVantis2XLAxisInterface::TaskStateSignal& IVantis2XLAxisInterface::complexTaskStateChanged()
{
    return d->taskStateChanged;
}

} // namespace Orx
