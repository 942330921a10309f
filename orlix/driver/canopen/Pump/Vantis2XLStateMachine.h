// The complex-task machine of the 2VI pump axis: Idle, and Processing with
// the five task states and ProcessingFinal. Synchronous: it advances only in
// the thread that processes it (see IVantis2XLAxisInterface).
#pragma once

#include "zub/Sigslot.h"
#include "zub/State.h"
#include "zub/StateMachine.h"

#include <string>

namespace log4cplus {
class Logger;
}

namespace Orx {

// "Vantis2XLStateMachineLogger"
log4cplus::Logger& vantis2XLStateMachineLogger();

class IVantis2XLAxisInterfacePrivate;

class CVantis2XLStateMachine : public Zub::CStateMachine
{
public:
    explicit CVantis2XLStateMachine(IVantis2XLAxisInterfacePrivate* service);
    ~CVantis2XLStateMachine() override;

    // Idle, Processing, ProcessingFinal, the machine's transitions, then the
    // task states.
    void createStates();
    void createTaskStates();

    // Called inside a catch block: logs the exception being handled, queues
    // "ProcessingError", emits exceptionOccurred (when asked) and EMCY 0x6140.
    void handleException(const std::string& text, bool emitSignal);
    // An EMCY on identifier 0, all data 0, with the code, from the device.
    void emitEmergency(int code);

    void onProcessingEntered(Zub::CAbstractState* state);
    void onProcessingExited(Zub::CAbstractState* state);
    void statemachineLogCallback(const std::string& text);

    Zub::CState* idle() const { return m_idle; }
    Zub::CState* processingState() const { return m_processing; }
    // The start transition of a task number; null for any other number.
    Zub::CTransition* startTransition(unsigned int task) const;
    Zub::CTransition* stopTransition() const { return m_stopProcessing; }

    sigslot::signal1<Zub::CStateMachine*> exceptionOccurred;

private:
    void onIdleEntered(Zub::CAbstractState*);
    void onIdleExited(Zub::CAbstractState*);

    IVantis2XLAxisInterfacePrivate* m_service;
    Zub::CState* m_idle = nullptr;
    Zub::CState* m_processing = nullptr;
    Zub::CFinalState* m_processingFinal = nullptr;
    Zub::CTransition* m_stopProcessing = nullptr;
    Zub::CTransition* m_processingError = nullptr;
    Zub::CTransition* m_processingFinished = nullptr;
    Zub::CTransition* m_start[5] = {};
    Zub::CTransition* m_finished[5] = {};
};

// Base of the task states: reaches the service interface and the axis.
class CVantis2XLState : public Zub::CState
{
public:
    CVantis2XLState(IVantis2XLAxisInterfacePrivate* service, const std::string& name, Zub::CState* parent);

    // When the coupling sensor is active: INFO, this state finishes, EMCY
    // 0x6141, true.
    bool checkAndEmitCouplingSensorErrors();
    // This state finishes, then the EMCY.
    void finishWithError(int code);
    // WARN "Finishing <task> of axis <name> - <reason>", then finishWithError
    // with the unmet-condition code.
    void finishWithUnmetCondition(const char* task, const char* reason);
    void handleException();

protected:
    // Runs a piece of task code inside the state's exception handler.
    template <typename F>
    void guarded(F&& code)
    {
        try {
            code();
        } catch (...) {
            reportException();
        }
    }
    void reportException();
    CVantis2XLStateMachine* taskMachine() const;
    // clearFault, then enable.
    void reenable();
    void reenableIfDisabled();
    // Unless the coupling sensor is active or the axis is enabled.
    void reenableUnlessCoupled();
    // The end of a service-mode task: the axis stops, service mode ends.
    void stopAndLeaveServiceMode();

    IVantis2XLAxisInterfacePrivate* m_service;
};

} // namespace Orx
