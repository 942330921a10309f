// States of the small finite-state machine.
#include "zub/State.h"

#include "zub/StateMachine.h"
#include "zub/Transition.h"

#include <algorithm>

namespace Zub {

namespace {

int depthOf(const CAbstractState* state)
{
    int depth = 0;
    for (const CAbstractState* s = state->parentState(); s; s = s->parentState())
        ++depth;
    return depth;
}

// A state counts as within itself. A null state gives false, so a transition without a target is
// left alone.
bool isWithin(const CAbstractState* state, const CAbstractState* ancestor)
{
    for (; state; state = state->parentState()) {
        if (state == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Transitions anywhere in doomed's tree that lead into doomed or below it
// lose their target: run later (queued, or on an event) they log that they
// have none instead of entering a deleted state.
void CState::disableTransitionsInto(const CAbstractState* doomed)
{
    const CAbstractState* root = doomed;
    while (root->m_parent)
        root = root->m_parent;
    const auto* top = dynamic_cast<const CState*>(root);
    if (!top)
        return;
    std::vector<const CState*> pending{top};
    while (!pending.empty()) {
        const CState* state = pending.back();
        pending.pop_back();
        for (CTransition* transition : state->m_transitions) {
            if (isWithin(transition->targetState(), doomed))
                transition->setTargetState(nullptr);
        }
        for (const CAbstractState* child : state->m_children) {
            if (const auto* composite = dynamic_cast<const CState*>(child))
                pending.push_back(composite);
        }
    }
}

// --- CAbstractState -----------------------------------------------------------

CAbstractState::CAbstractState(eStateType type, const std::string& name, CState* parent)
    : m_parent(nullptr), m_type(type), m_name(name)
{
    // Runs while only the base part exists: addState can rely on m_type here, but a dynamic_cast
    // to the derived class would fail.
    if (parent)
        parent->addState(this);
}

CAbstractState::~CAbstractState()
{
    // Slots of this state must not run while it goes away.
    disconnect_all();
    if (m_parent) {
        // A composite state did this in its own destructor, while still whole.
        CState::disableTransitionsInto(this);
        m_parent->forgetState(this);
    }
}

// Finds the nearest enclosing machine, searching upwards from the parent. A hit is cached in
// m_machine, a miss is not, so a state built before its tree joins a machine finds it on a later
// call.
CStateMachine* CAbstractState::machine() const
{
    if (CStateMachine* cached = m_machine.load(std::memory_order_relaxed))
        return cached;
    for (CState* state = m_parent; state; state = state->m_parent) {
        if (state->m_isMachine) {
            auto* found = static_cast<CStateMachine*>(state);
            m_machine.store(found, std::memory_order_relaxed);
            return found;
        }
    }
    return nullptr;
}

// Counts the steps up to the nearest machine: a machine itself is at 0, its direct child at 1.
// Without a machine the loop runs one step past the root, hence level - 1, which puts the root at
// 0.
int CAbstractState::hierarchyLevel() const
{
    int level = 0;
    const CAbstractState* state = this;
    while (state && !state->m_isMachine) {
        state = state->m_parent;
        ++level;
    }
    return state ? level : level - 1;
}

// level counts steps upwards and is not a hierarchyLevel: 0 gives the parent, 1 the grandparent, a
// negative value this state. Past the root the result is null.
CAbstractState* CAbstractState::parentAtLevel(int level) const
{
    CAbstractState* state = const_cast<CAbstractState*>(this);
    if (level < 0)
        return state;
    for (int step = 0; step <= level && state; ++step)
        state = state->m_parent;
    return state;
}

// Brings both states to the same depth, then climbs in step until they meet. If one contains the
// other, the result is the containing state itself, not its parent. In separate trees both reach
// null together, so the result is null.
CAbstractState* CAbstractState::commonParentState(const CAbstractState* other) const
{
    if (!other)
        return nullptr;
    const CAbstractState* a = this;
    const CAbstractState* b = other;
    int depthA = depthOf(a);
    int depthB = depthOf(b);
    for (; depthA > depthB; --depthA)
        a = a->m_parent;
    for (; depthB > depthA; --depthB)
        b = b->m_parent;
    while (a != b) {
        a = a->m_parent;
        b = b->m_parent;
    }
    return const_cast<CAbstractState*>(a);
}

// m_active is set first because a final state's onEntry leads to isFinished, which must already
// see it as active. CState::onEntry also enters the children, so the machine is notified of them
// before it is notified of their parent.
void CAbstractState::enter()
{
    m_active = true;
    emitEntered();
    onEntry();
    if (CStateMachine* fsm = m_machine.load(std::memory_order_relaxed))
        fsm->notifyStateEntry(this);
}

// The reverse of enter: CState::onExit leaves the children first, and m_active stays true until
// the exited signal has been sent.
void CAbstractState::exit()
{
    onExit();
    emitExited();
    m_active = false;
}

// Works from the inside out: children are processed before this state sends its signal.
// m_doActivity switches off only that signal, not the children's processing.
void CAbstractState::doProcessing()
{
    onProcessing();
    if (m_doActivity)
        emitProcessing();
}

void CAbstractState::log(const char* format, const char* text) const
{
    if (CStateMachine* fsm = machine())
        fsm->logMessage(format, text);
}

// --- CState -------------------------------------------------------------------

CState::CState(const std::string& name, CState* parent) : CAbstractState(StateTypeState, name, parent)
{
}

CState::~CState()
{
    // Before the children go: they leave the tree as they are deleted.
    disableTransitionsInto(this);
    deleteContent();
}

// Deletes the children, transitions and history state, which this state owns. The lists and
// pointers are cleared before the first delete, so code that reaches this state meanwhile finds it
// empty.
void CState::deleteContent()
{
    // Children first detach, so they do not call back into this state.
    std::vector<CAbstractState*> children;
    children.swap(m_children);
    CHistoryState* history = m_history;
    m_history = nullptr;
    std::vector<CTransition*> transitions;
    transitions.swap(m_transitions);
    m_initialState = nullptr;
    m_activeChild = nullptr;
    m_finalState = nullptr;

    for (CAbstractState* child : children) {
        child->m_parent = nullptr;
        delete child;
    }
    for (CTransition* transition : transitions)
        delete transition;
    if (history) {
        history->m_parent = nullptr;
        delete history;
    }
}

// Drops the pointers to state without deleting it or changing its m_parent. It only compares
// addresses, so the base destructor of state can still call it.
void CState::forgetState(CAbstractState* state)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), state), m_children.end());
    if (m_history == state)
        m_history = nullptr;
    if (m_initialState == state)
        m_initialState = nullptr;
    if (m_activeChild == state)
        m_activeChild = nullptr;
    if (m_finalState == state)
        m_finalState = nullptr;
    if (m_history) {
        if (m_history->m_defaultState == state)
            m_history->m_defaultState = nullptr;
        if (m_history->m_rememberedState == state)
            m_history->m_rememberedState = nullptr;
    }
}

void CState::forgetTransition(CTransition* transition)
{
    m_transitions.erase(std::remove(m_transitions.begin(), m_transitions.end(), transition),
                        m_transitions.end());
}

void CState::addState(CAbstractState* state)
{
    if (!state || state == this)
        return;
    if (state->m_parent && state->m_parent != this)
        state->m_parent->forgetState(state);
    state->m_parent = this;
    // The new parent may lead to another machine, so machine() has to search again.
    state->m_machine.store(nullptr, std::memory_order_relaxed);

    if (state->m_type == StateTypeHistory) {
        if (auto* history = dynamic_cast<CHistoryState*>(state)) {
            if (m_history && m_history != history) {
                // One history slot: the previous one leaves it as an orphan
                // owned by nobody, so delete it here.
                CHistoryState* previous = m_history;
                previous->m_parent = nullptr;
                // The new history state takes over as initial state but not as active child, since
                // it has not been entered.
                if (m_initialState == previous)
                    m_initialState = history;
                if (m_activeChild == previous)
                    m_activeChild = nullptr;
                delete previous;
            }
            m_history = history;
            return;
        }
    }
    if (std::find(m_children.begin(), m_children.end(), state) == m_children.end())
        m_children.push_back(state);
    // m_type is already set when a final state's base constructor calls addState. The last final
    // state added is the one isFinished checks.
    if (state->m_type == StateTypeFinal)
        m_finalState = state;
}

// Takes ownership. A duplicate is refused, since deleteContent would delete it twice.
void CState::addTransition(CTransition* transition)
{
    if (transition &&
        std::find(m_transitions.begin(), m_transitions.end(), transition) == m_transitions.end())
        m_transitions.push_back(transition);
}

CTransition* CState::addTransitionTo(CAbstractState* target, const std::string& name)
{
    auto* transition = new CTransition(this, name);
    transition->setTargetState(target);
    addTransition(transition);
    return transition;
}

CTransition* CState::addFinishedTransitionTo(CAbstractState* target)
{
    CTransition* transition = addTransitionTo(target, m_name + "Finished");
    finished.connect(transition, static_cast<void (CTransition::*)(CAbstractState*)>(&CTransition::trigger));
    return transition;
}

// The state must already lie below a machine, which takes the event registration. Otherwise the
// result is null and no transition is created.
CTransition* CState::addEventTransitionTo(CAbstractState* target, unsigned char event,
                                          const std::string& name)
{
    CStateMachine* fsm = machine();
    if (!fsm)
        return nullptr;
    CTransition* transition = addTransitionTo(target, name);
    fsm->registerEventTransiton(event, transition);
    return transition;
}

CHistoryState* CState::addHistoryState()
{
    if (!m_history)
        new CHistoryState(m_name + "_History", this);   // adds itself to the history slot
    m_initialState = m_history;
    return m_history;
}

// Parallel children are all entered together, so an initial state has no use there. Switching back
// to exclusive mode does not restore it.
void CState::setChildMode(eChildMode mode)
{
    m_childMode = mode;
    if (mode == ParallelChildren)
        m_initialState = nullptr;
}

// An exclusive state is finished while its final state is active. A parallel one needs each
// composite child to be finished: with A finished and B not, the result is false. Children of
// other types do not count, so without composite children it is true.
bool CState::isFinished() const
{
    if (m_childMode != ParallelChildren)
        return m_finalState && m_finalState->isActive();
    for (const CAbstractState* child : m_children) {
        if (child->m_type != StateTypeState)
            continue;
        const auto* composite = dynamic_cast<const CState*>(child);
        if (composite && !composite->isFinished())
            return false;
    }
    return true;
}

void CState::onEntry()
{
    log("%s::onEntry", m_name.c_str());
    if (m_parent && m_parent->m_childMode == ExclusiveChildren)
        m_parent->m_activeChild = this;
    if (m_children.empty())
        return;
    if (m_childMode == ParallelChildren) {
        for (CAbstractState* child : m_children)
            child->enter();
        return;
    }
    // CHistoryState::onEntry may have chosen a child beforehand; the initial state is only the
    // fallback. onExit clears m_activeChild, so an ordinary entry starts at the initial state.
    if (!m_activeChild)
        m_activeChild = m_initialState;
    if (m_activeChild)
        m_activeChild->enter();
}

void CState::onExit()
{
    if (m_parent)
        m_parent->m_activeChild = nullptr;
    if (m_childMode == ParallelChildren) {
        for (CAbstractState* child : m_children)
            child->exit();
    } else if (CAbstractState* child = m_activeChild) {
        // The history state itself is never remembered: it cannot restore itself.
        if (m_history && child != m_history)
            m_history->m_rememberedState = child;
        child->exit();
        // A CState child has already cleared this through its m_parent; clearing it here covers
        // the other types.
        m_activeChild = nullptr;
    }
    log("%s::onExit", m_name.c_str());
}

void CState::onProcessing()
{
    if (m_children.empty())
        return;
    if (m_childMode == ParallelChildren) {
        for (CAbstractState* child : m_children)
            child->doProcessing();
    } else if (m_activeChild) {
        m_activeChild->doProcessing();
    }
}

// Called by a final child as it is entered. With A and B below a parallel parent P, A finishing
// first makes only A signal; when B finishes, B signals and then P does. The check goes up one
// level only.
void CState::onFinalEntered()
{
    emitFinished();
    if (m_parent && m_parent->m_childMode == ParallelChildren && m_parent->isFinished())
        m_parent->emitFinished();
}

// --- CFinalState ----------------------------------------------------------------

CFinalState::CFinalState(const std::string& name, CState* parent)
    : CAbstractState(StateTypeFinal, name, parent)
{
}

void CFinalState::onEntry()
{
    log("%s::onEntry", m_name.c_str());
    if (!m_parent)
        return;
    m_parent->m_activeChild = this;
    m_parent->onFinalEntered();
}

// --- CHistoryState --------------------------------------------------------------

CHistoryState::CHistoryState(const std::string& name, CState* parent)
    : CAbstractState(StateTypeHistory, name, nullptr)
{
    // Added here rather than by the base, so that the parent sees a history state.
    if (parent)
        parent->addState(this);
}

// Accepts null, which clears the default, or another state with the same parent. Anything else is
// logged, if there is a machine, and the old default stays.
void CHistoryState::setDefaultState(CAbstractState* state)
{
    if (!state || (state != this && state->m_parent == m_parent)) {
        m_defaultState = state;
        return;
    }
    if (CStateMachine* fsm = machine()) {
        fsm->logMessage("%p %s is not in group %p %s of history state %s", static_cast<void*>(state),
                        state->m_name.c_str(), static_cast<void*>(m_parent),
                        m_parent ? m_parent->m_name.c_str() : "", m_name.c_str());
    }
}

// Enters the remembered child, or else the default one, which then counts as remembered. With
// neither, no further state is entered.
void CHistoryState::onEntry()
{
    log("%s::onEntry", m_name.c_str());
    CAbstractState* restore = m_rememberedState;
    if (!restore) {
        restore = m_defaultState;
        m_rememberedState = restore;
    }
    if (!restore || restore == this || !m_parent)
        return;
    if (m_parent->isActive()) {
        restore->enter();
    } else {
        // Set before the parent is entered, so that in exclusive mode CState::onEntry enters
        // restore instead of the initial state.
        m_parent->m_activeChild = restore;
        m_parent->enter();
    }
}

} // namespace Zub
