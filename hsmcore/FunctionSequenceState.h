// A state that runs function states one after another: each starts when the
// previous one reports completion or leaves itself; after the last one the
// final child "FunctionSequenceFinal" is entered and the state emits Qt's
// finished(). Without functions it finishes at once.
#pragma once

#include "hsmcore/StateEx.h"
#include "hsmcore/hsmcore_export.h"

namespace QtOrlix {

class CFinalStateEx;
class CFunctionState;

class HSMCORE_EXPORT CFunctionSequenceState : public CStateEx
{
    Q_OBJECT
public:
    explicit CFunctionSequenceState(const QString& name, QState* parent = nullptr);
    ~CFunctionSequenceState() override;

    // Appends a function state named "<receiver>-><method>"; a null
    // finishedSender means the receiver reports completion.
    CFunctionState* addFunction(const char* method, QObject* receiver, const char* finishedSignal,
                                QObject* finishedSender = nullptr);

private:
    CFinalStateEx* m_final;                              // a child state
    CFunctionState* m_last = nullptr;                    // a child state
    QAbstractTransition* m_lastFinished = nullptr;       // m_last's transitions to m_final
    QAbstractTransition* m_lastActivityFinished = nullptr;
};

} // namespace QtOrlix
