// The mix-in of every extended state, final state and history state: the
// state it belongs to, an informational text reported on entry and exit,
// a free user value, and the entry and exit log lines with the state path.
// Declared as the Qt interface "CStateExInterface", so an extended state can
// be cast to it by name.
#pragma once

#include "hsmcore/hsmcore_export.h"

#include <QObject>

#include <memory>

class QAbstractState;
class QString;
class QVariant;

namespace log4cplus {
class Logger;
}

namespace QtOrlix {

class CStateMachine;

class HSMCORE_EXPORT CStateExInterface
{
public:
    explicit CStateExInterface(QAbstractState* state);
    ~CStateExInterface();
    // Copies and moves take all three fields, the state pointer included.
    CStateExInterface(const CStateExInterface& other);
    CStateExInterface(CStateExInterface&& other);
    CStateExInterface& operator=(const CStateExInterface& other);
    CStateExInterface& operator=(CStateExInterface&& other);

    // A null text (the default) reports nothing; an empty one is reported.
    void setStateInfo(const QString& info);
    const QString& stateInfo() const;
    void setStateUserData(const QVariant& data);
    const QVariant& stateUserData() const;

    // The state's machine when it is an extended one, else null.
    CStateMachine* machineEx() const;

    // "Enter: "/"Exit: " and the state path at DEBUG, then the info text to
    // the machine's stateChangedInfo.
    void logEntry();
    void logExit();

protected:
    void emitStateInfo(const QString& text);
    // The extended machine's logger, else "StateMachineLogger".
    log4cplus::Logger& stateMachineLogger() const;

private:
    struct CFields;
    std::unique_ptr<CFields> m_fields;
};

} // namespace QtOrlix

Q_DECLARE_INTERFACE(QtOrlix::CStateExInterface, "CStateExInterface")
