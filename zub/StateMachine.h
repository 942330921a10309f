// Root of a small finite-state machine.
//
// Synchronous machines are worked by their owner: immediate triggers run in
// the caller's thread, queued ones at the next process(). Asynchronous
// machines drain their queue (64 entries) and run a processing step about
// every 100 ms on their own thread "TinySimpleFSMThread"; start and stop
// enter and exit in the caller's thread while that thread is not running.
#pragma once

#include "zub/Callback.h"
#include "zub/Sigslot.h"
#include "zub/State.h"
#include "zub/Transition.h"
#include "zub/zub_export.h"

#include <cstddef>
#include <memory>
#include <string>

namespace Zub {

class StateMachinePrivate;

class ZUB_EXPORT CStateMachine : public CState
{
public:
    explicit CStateMachine(eProcessingType processingType = SynchronousProcessing);
    // Stops the machine's thread (waiting for it), then deletes the states.
    // Never destroy a machine from one of its own state or transition hooks:
    // the pass that runs the hook would return into the destroyed machine.
    ~CStateMachine() override;

    // Enters the initial state; an asynchronous machine then starts its
    // thread. Does nothing without children or initial state, or while the
    // initial state's branch is active.
    void start();
    // Stops the thread of an asynchronous machine, then exits the active child.
    void stop();
    // One processing pass: every queued entry, then one processing step.
    void process();

    // SynchronousProcessing (any value but 1) dispatches now in the caller's
    // thread; AsynchronousProcessing queues. False when the queue stayed full.
    // An asynchronous machine whose thread runs is worked by that thread
    // only: from any other thread the event is queued either way.
    bool postEvent(unsigned char event, eProcessingType processingType);
    void registerEventTransiton(unsigned char event, CTransition* transition);
    void registerEventTransition(unsigned char event, CTransition* transition)
    {
        registerEventTransiton(event, transition);
    }
    std::size_t eventTableSize() const;

    // An empty callback switches logging off.
    void setLogMessageCallback(const cb::Callback1<void, const std::string&>& callback);
    // printf-style; cut to 127 characters; nothing is formatted without callback.
    void logMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    sigslot::signal1<CStateMachine*> started;
    sigslot::signal1<CAbstractState*> stateEntered;

protected:
    void processEvent(unsigned char event);
    bool queueTransitionTriggerEvent(CTransition* transition);
    void notifyStateEntry(CAbstractState* state) { stateEntered.emit(state); }
    bool isAsync() const;

private:
    void processPass(bool onMachineThread);
    void unregisterTransition(CTransition* transition);
    void forgetQueuedTransition(CTransition* transition);
    bool onMachineThread() const;
    // An asynchronous machine whose thread runs, called from another thread.
    bool isWorkedByAnotherThread() const;

    std::unique_ptr<StateMachinePrivate> d;

    friend class StateMachinePrivate;
    friend class CAbstractState;
    friend class CTransition;
};

} // namespace Zub
