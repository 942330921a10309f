// A transition with two targets: a posted yesEvent() takes the true target,
// a noEvent() the false one. The target stays as the last event chose it.
#pragma once

#include "hsmcore/AbstractTransitionEx.h"
#include "hsmcore/hsmcore_export.h"

namespace QtOrlix {

class HSMCORE_EXPORT CConditionalTransition : public CAbstractTransitionEx
{
public:
    // Event types registered when the library loads; they differ from
    // process to process.
    static const int EventYes;
    static const int EventNo;

    CConditionalTransition(QAbstractState* trueTarget, QAbstractState* falseTarget,
                           const QString& name = QString());
    ~CConditionalTransition() override;

    // New events for the caller to post to the machine, which owns them then.
    static QEvent* yesEvent();
    static QEvent* noEvent();

protected:
    bool eventTest(QEvent* event) override;

private:
    QAbstractState* m_trueTarget;   // not owned
    QAbstractState* m_falseTarget;  // not owned
};

} // namespace QtOrlix
