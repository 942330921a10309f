// Transition of the small finite-state machine, owned by its source state.
// Derive from it and override onTransition to give it an action.
#pragma once

#include "zub/Sigslot.h"
#include "zub/State.h"
#include "zub/zub_export.h"

#include <atomic>
#include <string>

namespace Zub {

class ZUB_EXPORT CTransition : public sigslot::has_slots<sigslot::multi_threaded_local>
{
public:
    CTransition(CState* source, const std::string& name);
    // Also removes the transition from its machine's event table and queue.
    ~CTransition() override;
    CTransition(const CTransition&) = delete;
    CTransition& operator=(const CTransition&) = delete;

    // TriggerQueued queues the transition on its machine; any other value runs
    // it now, in the caller's thread. An asynchronous machine whose thread
    // runs is worked by that thread only: from any other thread the
    // transition is queued.
    void trigger(eTriggerMode mode = TriggerImmediately);
    // Slot for `finished` signals: always queues.
    void trigger(CAbstractState* state);
    // Always queues.
    void postTriggerEvent();

    void setTargetState(CAbstractState* target) { m_target = target; }
    CAbstractState* targetState() const { return m_target; }
    CState* sourceState() const { return m_source; }
    const std::string& name() const { return m_name; }
    // The source state's machine; null without a source.
    CStateMachine* machine() const;

    sigslot::signal1<CTransition*> triggered;

protected:
    virtual void onTransition() {}

    // Runs the transition: exits up to the common parent of source and
    // target, runs onTransition and `triggered`, enters down to the target.
    void doTrigger();
    void emitTriggered() { triggered.emit(this); }
    void logTransition();

    CAbstractState* m_target = nullptr;
    CState* m_source;
    std::string m_name;

private:
    CStateMachine* m_registeredIn = nullptr;   // machine whose event table lists it
    // Machine whose queue may hold it; written by whichever thread queues it.
    std::atomic<CStateMachine*> m_queuedIn{nullptr};

    friend class CStateMachine;
};

} // namespace Zub
