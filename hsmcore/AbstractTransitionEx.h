// Base of the custom-event transitions: writes one DEBUG line per taken
// transition on the machine's logger and emits triggered(QEvent*).
#pragma once

#include "hsmcore/hsmcore_export.h"

#include <QAbstractTransition>

namespace log4cplus {
class Logger;
}

namespace QtOrlix {

class CStateMachine;

class HSMCORE_EXPORT CAbstractTransitionEx : public QAbstractTransition
{
    Q_OBJECT
public:
    // Without a source state until a state adds it; the name is the object
    // name shown in the log.
    explicit CAbstractTransitionEx(const QString& name = QString());
    ~CAbstractTransitionEx() override;

    // The transition's machine when it is an extended one, else null.
    CStateMachine* machineEx() const;

signals:
    void triggered(QEvent* Event);

protected:
    bool eventTest(QEvent* event) override = 0;
    // "Transition: <source> ----[<name>]----> <target>", then triggered(e).
    void onTransition(QEvent* event) override;
    log4cplus::Logger& stateMachineLogger() const;
};

} // namespace QtOrlix
