// Root of the small finite-state machine: start, stop, processing passes,
// the bounded queue and the event table.
#include "zub/StateMachine.h"

#include "zub/Diag.h"
#include "zub/StateMachine_p.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Zub {

namespace {

// The machine whose thread is the calling thread, if any.
thread_local const CStateMachine* t_machineOfThread = nullptr;

} // namespace

// --- private part ---------------------------------------------------------------

StateMachinePrivate::StateMachinePrivate(CStateMachine* machine, eProcessingType type)
    : CThread("TinySimpleFSMThread", 3), m_machine(machine),
      m_queue(std::make_unique<CBoundedQueue<StateMachineQueueEntry>>(QueueCapacity)),
      m_processingType(type)
{
}

StateMachinePrivate::~StateMachinePrivate()
{
    requestStop();
}

void StateMachinePrivate::run()
{
    t_machineOfThread = m_machine;
    while (isActive())
        m_machine->processPass(true);
    t_machineOfThread = nullptr;
}

// --- machine ----------------------------------------------------------------------

CStateMachine::CStateMachine(eProcessingType processingType)
    : CState("Statemachine", nullptr), d(std::make_unique<StateMachinePrivate>(this, processingType))
{
    m_isMachine = true;
}

CStateMachine::~CStateMachine()
{
    d->requestStop();
    if (!onMachineThread()) {
        // The thread runs hooks of the states deleted below: it must be gone.
        while (!d->waitForCompletion(1000)) {
        }
    }
    for (auto& transitions : d->m_eventTable) {
        for (CTransition* transition : transitions)
            transition->m_registeredIn = nullptr;
    }
    // Transitions outlive the queue only while deleteContent runs below, and
    // forgetQueuedTransition ignores them then.
    d.reset();
    // As ~CState does, before the states go one by one.
    disableTransitionsInto(this);
    deleteContent();
}

bool CStateMachine::isAsync() const
{
    return d && d->m_processingType == AsynchronousProcessing;
}

bool CStateMachine::onMachineThread() const
{
    return t_machineOfThread == this;
}

bool CStateMachine::isWorkedByAnotherThread() const
{
    return isAsync() && d->isActive() && !onMachineThread();
}

void CStateMachine::start()
{
    if (m_children.empty() || !m_initialState)
        return;
    if (m_activeChild && m_activeChild->isActive()) {
        logMessage("%s::start(): already started", m_name.c_str());
        return;
    }
    m_activeChild = m_initialState;
    m_initialState->enter();
    started.emit(this);
    if (isAsync())
        d->start();
}

void CStateMachine::stop()
{
    if (isAsync()) {
        d->requestStop();
        // States are exited here only once the machine thread no longer runs
        // their hooks. Called from that thread itself, the pass it is in
        // ends after the current entry.
        if (!onMachineThread() && !d->waitForCompletion(200)) {
            logMessage("%s::stop(): waiting for the machine thread", m_name.c_str());
            while (!d->waitForCompletion(1000)) {
            }
        }
    }
    CAbstractState* child = m_activeChild;
    if (!child)
        return;
    child->exit();
    m_activeChild = nullptr;
}

void CStateMachine::process()
{
    processPass(false);
}

void CStateMachine::processPass(bool threadLoop)
{
    const unsigned wait = isAsync() ? StateMachinePrivate::AsyncWaitMs : 0;
    StateMachineQueueEntry entry;
    while (d->m_queue->take(entry, wait)) {
        if (entry.transition)
            entry.transition->doTrigger();
        else
            processEvent(entry.event);
        if (threadLoop && !d->isActive())
            return;
    }
    if (threadLoop && !d->isActive())
        return;
    if (CAbstractState* child = m_activeChild)
        child->doProcessing();
}

bool CStateMachine::postEvent(unsigned char event, eProcessingType processingType)
{
    if (processingType != AsynchronousProcessing && !isWorkedByAnotherThread()) {
        processEvent(event);
        return true;
    }
    StateMachineQueueEntry entry;
    entry.event = event;
    if (d->m_queue->store(entry, isAsync() ? StateMachinePrivate::AsyncWaitMs : 0))
        return true;
    LOG4CPLUS_WARN(Diag::diagLogger(), m_name << ": queue full, event " << unsigned(event) << " dropped");
    logMessage("%s::postEvent(): queue full, event %u dropped", m_name.c_str(), unsigned(event));
    return false;
}

bool CStateMachine::queueTransitionTriggerEvent(CTransition* transition)
{
    if (!transition)
        return false;
    StateMachineQueueEntry entry;
    entry.transition = transition;
    // Marked before it is stored, so a transition deleted at any point after
    // that looks for itself in this queue.
    transition->m_queuedIn = this;
    if (d->m_queue->store(entry, isAsync() ? StateMachinePrivate::AsyncWaitMs : 0))
        return true;
    LOG4CPLUS_WARN(Diag::diagLogger(),
                   m_name << ": queue full, transition " << transition->name() << " dropped");
    logMessage("%s::queueTransitionTriggerEvent(): queue full, transition %s dropped", m_name.c_str(),
               transition->name().c_str());
    return false;
}

void CStateMachine::processEvent(unsigned char event)
{
    // By index: a transition's hooks may register more transitions.
    for (std::size_t i = 0; event < d->m_eventTable.size() && i < d->m_eventTable[event].size(); ++i)
        d->m_eventTable[event][i]->doTrigger();
}

void CStateMachine::registerEventTransiton(unsigned char event, CTransition* transition)
{
    if (!transition)
        return;
    auto& table = d->m_eventTable;
    if (event >= table.size())
        table.resize(std::max<std::size_t>(255, std::size_t(event) + 16));
    auto& transitions = table[event];
    if (std::find(transitions.begin(), transitions.end(), transition) == transitions.end()) {
        transitions.push_back(transition);
        transition->m_registeredIn = this;
    }
}

void CStateMachine::unregisterTransition(CTransition* transition)
{
    if (!d)
        return;
    for (auto& transitions : d->m_eventTable)
        transitions.erase(std::remove(transitions.begin(), transitions.end(), transition), transitions.end());
}

void CStateMachine::forgetQueuedTransition(CTransition* transition)
{
    if (!d)
        return;   // the machine is being destroyed: its queue is gone
    d->m_queue->removeIf(
        [transition](const StateMachineQueueEntry& entry) { return entry.transition == transition; });
}

std::size_t CStateMachine::eventTableSize() const
{
    return d->m_eventTable.size();
}

void CStateMachine::setLogMessageCallback(const cb::Callback1<void, const std::string&>& callback)
{
    std::lock_guard<std::mutex> lock(d->m_logMutex);
    d->m_logCallback = callback;
}

void CStateMachine::logMessage(const char* format, ...) const
{
    if (!d)
        return;
    cb::Callback1<void, const std::string&> callback;
    {
        std::lock_guard<std::mutex> lock(d->m_logMutex);
        if (d->m_logCallback.isEmpty())
            return;
        callback = d->m_logCallback;
    }
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    callback(std::string(text));
}

} // namespace Zub
