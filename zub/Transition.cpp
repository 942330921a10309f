// Transition of the small finite-state machine.
#include "zub/Transition.h"

#include "zub/StateMachine.h"

namespace Zub {

CTransition::CTransition(CState* source, const std::string& name) : m_source(source), m_name(name)
{
}

CTransition::~CTransition()
{
    disconnect_all();
    if (m_registeredIn)
        m_registeredIn->unregisterTransition(this);
    if (CStateMachine* fsm = m_queuedIn.load())
        fsm->forgetQueuedTransition(this);
    if (m_source)
        m_source->forgetTransition(this);
}

CStateMachine* CTransition::machine() const
{
    return m_source ? m_source->machine() : nullptr;
}

void CTransition::trigger(eTriggerMode mode)
{
    CStateMachine* fsm = machine();
    if (mode == TriggerQueued || (fsm && fsm->isWorkedByAnotherThread()))
        postTriggerEvent();
    else
        doTrigger();
}

void CTransition::trigger(CAbstractState* /*state*/)
{
    postTriggerEvent();
}

void CTransition::postTriggerEvent()
{
    if (CStateMachine* fsm = machine())
        fsm->queueTransitionTriggerEvent(this);
}

void CTransition::logTransition()
{
    if (CStateMachine* fsm = machine()) {
        fsm->logMessage("%s ---[%s::onTransition()]---> %s", m_source->name().c_str(), m_name.c_str(),
                        m_target->name().c_str());
    }
}

void CTransition::doTrigger()
{
    if (!m_source)
        return;
    CStateMachine* fsm = machine();
    if (!m_target) {
        if (fsm)
            fsm->logMessage("%s::doTrigger(): No target state!!!", m_name.c_str());
        return;
    }
    if (!m_source->isActive()) {
        if (fsm)
            fsm->logMessage("%s::doTrigger(): source state not active!!!", m_name.c_str());
        return;
    }
    logTransition();

    // Siblings, or a state to itself.
    if (m_source->m_parent == m_target->m_parent) {
        m_source->exit();
        onTransition();
        emitTriggered();
        m_target->enter();
        return;
    }

    CAbstractState* common = m_source->commonParentState(m_target);
    if (!common) {
        if (fsm)
            fsm->logMessage("%s::doTrigger(): target state in another machine!!!", m_name.c_str());
        return;
    }

    if (common == m_source || common == m_target) {
        // One encloses the other: leave the enclosing state with its active
        // subtree and enter it again, down the recorded path to the target.
        common->exit();
        onTransition();
        emitTriggered();
        for (CAbstractState* state = m_target; state != common; state = state->m_parent)
            state->m_parent->m_activeChild = state;
        common->enter();
        return;
    }

    CAbstractState* leave = m_source;
    while (leave->m_parent != common)
        leave = leave->m_parent;
    leave->exit();
    onTransition();
    emitTriggered();
    // Record the way down so that each entry follows it instead of the
    // initial states; the target's own entry continues with its initial state.
    CAbstractState* state = m_target;
    while (state->m_parent != common) {
        state->m_parent->m_activeChild = state;
        state = state->m_parent;
    }
    state->enter();
}

} // namespace Zub
