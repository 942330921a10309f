// Qt's signal transition with one DEBUG line per taken transition on the
// machine's logger.
#pragma once

#include "hsmcore/hsmcore_export.h"

#include <QSignalTransition>

namespace log4cplus {
class Logger;
}

namespace QtOrlix {

class CStateMachine;

class HSMCORE_EXPORT CSignalTransitionEx : public QSignalTransition
{
    Q_OBJECT
public:
    // signal is a SIGNAL() signature; the name is the object name shown in
    // the log.
    CSignalTransitionEx(const QString& name, QObject* sender, const char* signal, QState* source = nullptr);
    CSignalTransitionEx(QObject* sender, const char* signal, QState* source = nullptr);
    explicit CSignalTransitionEx(QState* source = nullptr);
    ~CSignalTransitionEx() override;

    // The transition's machine when it is an extended one, else null.
    CStateMachine* machineEx() const;

protected:
    // "SignalTransition: <source> ----[<name> <sender>-><signal>]----> <target>",
    // then Qt's own handling.
    void onTransition(QEvent* event) override;
    log4cplus::Logger& stateMachineLogger() const;
};

} // namespace QtOrlix
