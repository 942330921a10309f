// States of the small finite-state machine: the abstract base, composite
// states (exclusive or parallel children), final states and history states.
//
// A machine is a tree of states rooted in a Zub::CStateMachine; each state
// names its parent when it is constructed and is owned by it. Transitions
// (Zub::CTransition) belong to their source state. States announce their
// entry, exit and processing through signals.
#pragma once

#include "zub/Sigslot.h"
#include "zub/zub_export.h"

#include <atomic>
#include <string>
#include <vector>

namespace Zub {

class CState;
class CStateMachine;
class CTransition;
class CHistoryState;

enum eStateType
{
    StateTypeState = 1,     // composite state and machine
    StateTypeFinal = 2,
    StateTypeHistory = 3
};

enum eChildMode
{
    ExclusiveChildren = 0,  // exactly one child active
    ParallelChildren = 1    // all children active together
};

enum eProcessingType
{
    SynchronousProcessing = 0,
    AsynchronousProcessing = 1
};

enum eTriggerMode
{
    TriggerImmediately = 0,
    TriggerQueued = 1       // every other value acts as TriggerImmediately
};

class ZUB_EXPORT CAbstractState : public sigslot::has_slots<sigslot::multi_threaded_local>
{
public:
    // With a parent, the new state adds itself to the parent's children.
    explicit CAbstractState(eStateType type = StateTypeState, const std::string& name = std::string(),
                            CState* parent = nullptr);
    // Leaves its parent (if that still lives) and drops every connection.
    ~CAbstractState() override;
    CAbstractState(const CAbstractState&) = delete;
    CAbstractState& operator=(const CAbstractState&) = delete;

    const std::string& name() const { return m_name; }
    CState* parentState() const { return m_parent; }
    bool isActive() const { return m_active; }
    // The enclosing machine (cached once found); null for the machine itself
    // and for a state outside any machine.
    CStateMachine* machine() const;
    // Steps up to the machine: 0 for the machine, 1 for its children; outside
    // any machine, the number of ancestors.
    int hierarchyLevel() const;
    // The ancestor level + 1 steps up (0: the parent); the state itself for a
    // negative level; null when the chain ends first.
    CAbstractState* parentAtLevel(int level) const;
    // While set, processing steps that reach this state emit `processing`.
    void enableDoActivity(bool enable) { m_doActivity = enable; }

    sigslot::signal1<CAbstractState*> entered;
    sigslot::signal1<CAbstractState*> exited;
    sigslot::signal1<CAbstractState*> processing;

protected:
    virtual void onEntry() = 0;
    virtual void onExit() = 0;
    virtual void onProcessing() = 0;

public:
    // The nearest state that encloses (or is) both; null when none. Declared
    // after the hooks to keep the order of the virtual operations.
    virtual CAbstractState* commonParentState(const CAbstractState* other) const;

protected:
    void enter();
    void exit();
    void doProcessing();
    void emitEntered() { entered.emit(this); }
    void emitExited() { exited.emit(this); }
    void emitProcessing() { processing.emit(this); }
    bool isType(eStateType type) const { return m_type == type; }
    // Logs through the machine; skipped outside any machine.
    void log(const char* format, const char* text) const;

    CState* m_parent;
    eStateType m_type;
    bool m_isMachine = false;
    std::string m_name;
    // Filled on first use, possibly by a thread that triggers a transition
    // while the machine's own thread enters states: every thread finds the
    // same machine, so a relaxed store is enough, but it must be atomic.
    mutable std::atomic<CStateMachine*> m_machine{nullptr};
    bool m_active = false;
    bool m_doActivity = false;

    friend class CState;
    friend class CFinalState;
    friend class CHistoryState;
    friend class CStateMachine;
    friend class CTransition;
};

// Composite state.
class ZUB_EXPORT CState : public CAbstractState
{
public:
    explicit CState(const std::string& name = std::string(), CState* parent = nullptr);
    // Deletes the children in the order added, then the transitions, then the
    // history state.
    ~CState() override;

    // A history state fills the history slot only; any other state becomes a
    // child (a final state also the final state).
    void addState(CAbstractState* state);
    void addTransition(CTransition* transition);
    CTransition* addTransitionTo(CAbstractState* target, const std::string& name);
    // A transition that the `finished` signal of this state triggers (queued).
    CTransition* addFinishedTransitionTo(CAbstractState* target);
    // A transition that the machine runs for the event number; null (and
    // nothing created) when this state belongs to no machine.
    CTransition* addEventTransitionTo(CAbstractState* target, unsigned char event,
                                      const std::string& name);
    // The history state (created once), which becomes the initial state.
    CHistoryState* addHistoryState();
    void setInitialState(CAbstractState* state) { m_initialState = state; }
    CAbstractState* initialState() const { return m_initialState; }
    // ParallelChildren also clears the initial state.
    void setChildMode(eChildMode mode);
    eChildMode childMode() const { return m_childMode; }
    CAbstractState* activeChild() const { return m_activeChild; }
    CHistoryState* historyState() const { return m_history; }
    const std::vector<CAbstractState*>& children() const { return m_children; }
    bool isFinished() const;
    // Emits `finished` with this state.
    void leave() { emitFinished(); }

    sigslot::signal1<CAbstractState*> finished;

protected:
    void onEntry() override;
    void onExit() override;
    void onProcessing() override;
    void emitFinished() { finished.emit(this); }
    // Emits `finished` for this state, and for the parent when that is
    // parallel and finished as well.
    void onFinalEntered();
    // Deletes children, transitions and history state now.
    void deleteContent();

    CAbstractState* m_initialState = nullptr;
    CAbstractState* m_activeChild = nullptr;
    CHistoryState* m_history = nullptr;
    CAbstractState* m_finalState = nullptr;
    eChildMode m_childMode = ExclusiveChildren;
    std::vector<CAbstractState*> m_children;
    std::vector<CTransition*> m_transitions;

private:
    // A state or transition being deleted on its own leaves this state.
    void forgetState(CAbstractState* state);
    void forgetTransition(CTransition* transition);
    static void disableTransitionsInto(const CAbstractState* doomed);

    friend class CAbstractState;
    friend class CFinalState;
    friend class CHistoryState;
    friend class CStateMachine;
    friend class CTransition;
};

class ZUB_EXPORT CFinalState : public CAbstractState
{
public:
    explicit CFinalState(const std::string& name = std::string(), CState* parent = nullptr);

protected:
    void onEntry() override;
    void onExit() override {}
    void onProcessing() override {}
};

class ZUB_EXPORT CHistoryState : public CAbstractState
{
public:
    explicit CHistoryState(const std::string& name = std::string(), CState* parent = nullptr);

    // Null, or a sibling of this history state; anything else is refused and
    // logged (the default stays).
    void setDefaultState(CAbstractState* state);
    CAbstractState* defaultState() const { return m_defaultState; }
    CAbstractState* rememberedState() const { return m_rememberedState; }

protected:
    void onEntry() override;
    void onExit() override {}
    void onProcessing() override {}

    CAbstractState* m_defaultState = nullptr;
    CAbstractState* m_rememberedState = nullptr;

    friend class CState;
};

} // namespace Zub
