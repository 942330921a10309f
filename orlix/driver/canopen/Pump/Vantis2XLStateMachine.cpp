/*
 * Builds the machine that runs one complex task at a time and holds the helpers the task states
 * share. A start transition leads from Idle into a task state inside Processing. When that task
 * emits finished, its own transition enters ProcessingFinal, which completes Processing and brings
 * the machine back to Idle. Stop and error transitions leave Processing directly. The states and
 * the machine share the service's private data, which holds the idle flag and the last task error.
 * createStates has to run before any transition is requested, since the constructor creates none.
 */
#include "orlix/driver/canopen/Pump/Vantis2XLStateMachine.h"

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface_p.h"
#include "orlix/driver/canopen/Pump/Vantis2XLTaskStates_p.h"
#include "parlo/emcy/EmcyMsg.h"
#include "zub/Transition.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <exception>

namespace Orx {

log4cplus::Logger& vantis2XLStateMachineLogger()
{
    // A function-local static is built on the first call, so the logger can be used from any file
    // without depending on the order of static initialisation.
    static log4cplus::Logger logger = log4cplus::Logger::getInstance("Vantis2XLStateMachineLogger");
    return logger;
}

namespace {

// Logs the exception being handled; called inside a catch block.
void logCurrentException()
{
    // Rethrowing recovers the type of the current exception, so one function serves every catch
    // block. With no exception being handled, the bare throw would call std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(vantis2XLStateMachineLogger(), "The following exception occurred: " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(vantis2XLStateMachineLogger(), "An unknown exception occurred.");
    }
}

// The position in this table is the task number. It must match the order of the tasks array in
// createTaskStates: number 2 is "PullSyringe" here and CPullSyringeState there.
const char* const kTaskNames[5] = {"ResetCoupling", "MoveToMountPosition", "PullSyringe", "FindZero",
                                   "InitEncoder"};

} // namespace

CVantis2XLStateMachine::CVantis2XLStateMachine(IVantis2XLAxisInterfacePrivate* service)
    : Zub::CStateMachine(Zub::SynchronousProcessing), m_service(service)
{
}

CVantis2XLStateMachine::~CVantis2XLStateMachine() = default;

// Processing and its final state have to exist before createTaskStates, which uses them as the
// parent and the target of the task states.
void CVantis2XLStateMachine::createStates()
{
    m_idle = new Zub::CState("Idle", this);
    m_idle->entered.connect(this, &CVantis2XLStateMachine::onIdleEntered);
    m_idle->exited.connect(this, &CVantis2XLStateMachine::onIdleExited);
    m_processing = new Zub::CState("Processing", this);
    m_processing->entered.connect(this, &CVantis2XLStateMachine::onProcessingEntered);
    m_processing->exited.connect(this, &CVantis2XLStateMachine::onProcessingExited);
    m_processingFinal = new Zub::CFinalState("ProcessingFinal", m_processing);
    // Stop and error start at Processing itself rather than at a task, so one transition of each
    // kind covers all five tasks.
    m_stopProcessing = m_processing->addTransitionTo(m_idle, "StopProcessing");
    m_processingError = m_processing->addTransitionTo(m_idle, "ProcessingError");
    m_processingFinished = m_processing->addFinishedTransitionTo(m_idle);
    setInitialState(m_idle);
    setLogMessageCallback(cb::Callback1<void, const std::string&>(
        this, &CVantis2XLStateMachine::statemachineLogCallback));
    createTaskStates();
}

void CVantis2XLStateMachine::createTaskStates()
{
    CVantis2XLState* tasks[5] = {
        new CResettingCouplingState(m_service, "ResettingCoupling", m_processing),
        new CMoveToMountPositionState(m_service, "MovingToMountPosition", m_processing),
        new CPullSyringeState(m_service, "PullSyringe", m_processing),
        new CFindZeroState(m_service, "FindZero", m_processing),
        new CInitEncoderState(m_service, "InitEncoder", m_processing),
    };
    for (int i = 0; i < 5; ++i)
    {
        m_start[i] = m_idle->addTransitionTo(tasks[i], kTaskNames[i]);
        m_finished[i] = tasks[i]->addTransitionTo(m_processingFinal, std::string(kTaskNames[i]) + "Finished");
        // A task only has to emit finished; this connection turns that into the step to
        // ProcessingFinal.
        tasks[i]->finished.connect(m_finished[i], &Zub::CTransition::trigger);
    }
}

// The parameter is unsigned, so a negative number converts to a large one and also gives null.
// Before createStates the slots themselves are null, so callers must check the result.
Zub::CTransition* CVantis2XLStateMachine::startTransition(unsigned int task) const
{
    return task < 5 ? m_start[task] : nullptr;
}

// Logging comes first because it needs the exception still being handled. The error transition is
// only queued, so the failing handler can return before Processing is left. The text is not used.
void CVantis2XLStateMachine::handleException(const std::string& /*text*/, bool emitSignal)
{
    logCurrentException();
    m_processingError->trigger(Zub::TriggerQueued);
    if (emitSignal)
        exceptionOccurred.emit(this);
    emitEmergency(IVantis2XLAxisInterface::TaskExceptionError);
}

void CVantis2XLStateMachine::emitEmergency(int code)
{
    Zub::CEmcyMsg message(0);
    message.setEmergencyErrorCode(static_cast<unsigned short>(code));
    // Stored before the signal goes out, so a listener that reads the last error already finds
    // this code.
    m_service->lastTaskError = code;
    IDeviceInterface* device = m_service->q_func()->device();
    device->emergencyOccurred()(message, device);
}

void CVantis2XLStateMachine::onIdleEntered(Zub::CAbstractState*)
{
    m_service->idle = true;
}

void CVantis2XLStateMachine::onIdleExited(Zub::CAbstractState*)
{
    m_service->idle = false;
}

void CVantis2XLStateMachine::onProcessingEntered(Zub::CAbstractState*)
{
    try {
        IDeviceInterface* device = m_service->q_func()->device();
        device->emitDeviceEvent(64);
        m_service->taskStateChanged(true, device);
    } catch (...) {
        // Listeners must not break a task.
    }
}

// Runs however the task ends: finished, stopped or failed. The axis is stopped in a try block of
// its own, so a failing stop is logged and the listeners are still told that the task is over.
void CVantis2XLStateMachine::onProcessingExited(Zub::CAbstractState*)
{
    try {
        m_service->q_func()->axisStopMove();
    } catch (...) {
        logCurrentException();
    }
    try {
        IDeviceInterface* device = m_service->q_func()->device();
        device->emitDeviceEvent(65);
        m_service->taskStateChanged(false, device);
    } catch (...) {
        // Listeners must not break the return to Idle.
    }
}

void CVantis2XLStateMachine::statemachineLogCallback(const std::string& text)
{
    LOG4CPLUS_TRACE(vantis2XLStateMachineLogger(), text);
}

// --- CVantis2XLState ----------------------------------------------------------------

CVantis2XLState::CVantis2XLState(IVantis2XLAxisInterfacePrivate* service, const std::string& name,
                                 Zub::CState* parent)
    : Zub::CState(name, parent), m_service(service)
{
}

// True means that the state has already finished and reported, so the caller must return without
// moving the axis.
bool CVantis2XLState::checkAndEmitCouplingSensorErrors()
{
    if (!m_service->q_func()->isCouplingSensorActive())
        return false;
    LOG4CPLUS_INFO(vantis2XLStateMachineLogger(), "Finishing " << name() << " of axis "
                                                                << m_service->q_func()->device()->getName()
                                                                << " - coupling sensor is active.");
    emitFinished();
    taskMachine()->emitEmergency(IVantis2XLAxisInterface::CouplingSensorActiveError);
    return true;
}

// The task leaves by the normal finished path, not by "ProcessingError". Only the emergency and
// lastTaskError tell this end from a successful one.
void CVantis2XLState::finishWithError(int code)
{
    emitFinished();
    taskMachine()->emitEmergency(code);
}

void CVantis2XLState::finishWithUnmetCondition(const char* task, const char* reason)
{
    LOG4CPLUS_WARN(vantis2XLStateMachineLogger(), "Finishing " << task << " of axis "
                                                               << m_service->q_func()->device()->getName()
                                                               << " - " << reason);
    finishWithError(IVantis2XLAxisInterface::ConditionNotMetError);
}

void CVantis2XLState::handleException()
{
    taskMachine()->handleException(std::string(), true);
}

// Call only from a catch block, because the logging further down rethrows the current exception.
void CVantis2XLState::reportException()
{
    LOG4CPLUS_ERROR(vantis2XLStateMachineLogger(), "Statemachine exception catched in state " << name());
    handleException();
}

CVantis2XLStateMachine* CVantis2XLState::taskMachine() const
{
    return &m_service->stateMachine;
}

// A drive in fault has to have the fault cleared before it can be enabled, hence this order.
void CVantis2XLState::reenable()
{
    IAxisInterface* axis = m_service->q_func()->axisInterface();
    axis->clearFault();
    axis->enable();
}

void CVantis2XLState::reenableIfDisabled()
{
    if (!m_service->q_func()->axisInterface()->isEnabled())
        reenable();
}

// With the coupling sensor active the axis stays as it is, so the end of a task does not power it
// against a loaded coupling.
void CVantis2XLState::reenableUnlessCoupled()
{
    IVantis2XLAxisInterface* service = m_service->q_func();
    if (!service->isCouplingSensorActive() && !service->axisInterface()->isEnabled())
        reenable();
}

// The axis stops first, so that service mode does not end under a running move.
void CVantis2XLState::stopAndLeaveServiceMode()
{
    IVantis2XLAxisInterface* service = m_service->q_func();
    service->axisStopMove();
    service->enableServiceMode(false);
}

} // namespace Orx
