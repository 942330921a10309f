/*
 * Chains function states so that the exit to the final child always hangs on the last one. Each
 * addFunction call after the first takes the previous function's two transitions to m_final away,
 * points that function at the new one and gives the new one its own two to m_final.
 */
#include "hsmcore/FunctionSequenceState.h"

#include "hsmcore/FinalStateEx.h"
#include "hsmcore/FunctionState.h"
#include "hsmcore/SignalTransitionEx.h"

namespace QtOrlix {

namespace {

void dropTransition(QState* source, QAbstractTransition*& transition)
{
    if (transition == nullptr)
        return;
    // removeTransition hands ownership back to the caller, hence the delete.
    source->removeTransition(transition);
    delete transition;
    transition = nullptr;
}

} // namespace

CFunctionSequenceState::CFunctionSequenceState(const QString& name, QState* parent)
    : CStateEx(name, parent, nullptr)
    , m_final(new CFinalStateEx(QStringLiteral("FunctionSequenceFinal"), this))
{
    setInitialState(m_final);
}

CFunctionSequenceState::~CFunctionSequenceState() = default;

CFunctionState* CFunctionSequenceState::addFunction(const char* method, QObject* receiver,
                                                    const char* finishedSignal, QObject* finishedSender)
{
    auto* function = new CFunctionState(receiver, method, finishedSender != nullptr ? finishedSender : receiver,
                                        finishedSignal, this, QString());
    if (m_last == nullptr) {
        setInitialState(function);
    } else {
        // With A in place, adding B turns A->final into A->B and B->final. Were the old pair kept,
        // A would have two transitions waiting for the same signal.
        dropTransition(m_last, m_lastFinished);
        dropTransition(m_last, m_lastActivityFinished);
        m_last->addFinishedTransitionV2(function);
        m_last->addActivityFinishedTransition(function);
    }
    m_lastFinished = function->addFinishedTransitionV2(m_final);
    m_lastActivityFinished = function->addActivityFinishedTransition(m_final);
    m_last = function;
    return function;
}

} // namespace QtOrlix
