/*
 * Holds what the extended states share and writes their entry and exit reports. logEntry and
 * logExit go two ways: a path line to the logger, and the info text to the extended machine. Both
 * ways start from the stored state pointer, through which the machine is looked up at each call,
 * so a state that joins a machine later is reported there without further setup.
 */
#include "hsmcore/StateExInterface.h"

#include "hsmcore/Logging_p.h"
#include "hsmcore/StateMachine.h"
#include "platform/timerkit/QStringStream.h"

#include <log4cplus/loggingmacros.h>

#include <QAbstractState>
#include <QState>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace QtOrlix {

struct CStateExInterface::CFields
{
    // Not owned; the state itself is normally the object that contains this mix-in.
    QAbstractState* state = nullptr;
    QString info;        // null: nothing to report
    QVariant userData;
};

namespace {

// Object names of the state and of all its parent states, outermost first;
// for a top-level state the outermost is the machine.
QString statePath(const QAbstractState* state)
{
    QStringList names;
    // For machine M with state A and its child B, the loop meets B, A, M and prepends each, which
    // gives "M->A->B".
    for (const QAbstractState* s = state; s != nullptr; s = s->parentState())
        names.prepend(s->objectName());
    return names.join(QStringLiteral("->"));
}

} // namespace

CStateExInterface::CStateExInterface(QAbstractState* state)
    : m_fields(new CFields)
{
    m_fields->state = state;
}

CStateExInterface::~CStateExInterface() = default;

CStateExInterface::CStateExInterface(const CStateExInterface& other)
    : m_fields(new CFields(*other.m_fields))
{
}

// Copies instead of taking the pointer over, so the moved-from object keeps its fields; the
// accessors use m_fields without a null test. Move assignment does the same.
CStateExInterface::CStateExInterface(CStateExInterface&& other)
    : m_fields(new CFields(*other.m_fields))
{
}

CStateExInterface& CStateExInterface::operator=(const CStateExInterface& other)
{
    *m_fields = *other.m_fields;
    return *this;
}

CStateExInterface& CStateExInterface::operator=(CStateExInterface&& other)
{
    *m_fields = *other.m_fields;
    return *this;
}

void CStateExInterface::setStateInfo(const QString& info)
{
    m_fields->info = info;
}

const QString& CStateExInterface::stateInfo() const
{
    return m_fields->info;
}

void CStateExInterface::setStateUserData(const QVariant& data)
{
    m_fields->userData = data;
}

const QVariant& CStateExInterface::stateUserData() const
{
    return m_fields->userData;
}

CStateMachine* CStateExInterface::machineEx() const
{
    if (m_fields->state == nullptr)
        return nullptr;
    // A state outside any machine and a state in a plain Qt machine both give null here.
    return qobject_cast<CStateMachine*>(m_fields->state->machine());
}

void CStateExInterface::logEntry()
{
    log4cplus::Logger& logger = stateMachineLogger();
    // The path is built only if the logger's own level permits. With INFO set on it, the walk up
    // the parents is skipped; with no level set, the macro still makes its own check.
    if (Internal::ownLevelAllowsDebug(logger))
        LOG4CPLUS_DEBUG(logger, "Enter: " << statePath(m_fields->state));
    // Outside the level test, so the info text reaches the machine even when DEBUG is off.
    emitStateInfo(m_fields->info);
}

void CStateExInterface::logExit()
{
    log4cplus::Logger& logger = stateMachineLogger();
    if (Internal::ownLevelAllowsDebug(logger))
        LOG4CPLUS_DEBUG(logger, "Exit: " << statePath(m_fields->state));
    emitStateInfo(m_fields->info);
}

void CStateExInterface::emitStateInfo(const QString& text)
{
    // Tests for null rather than empty, because an empty text still counts as a report.
    if (m_fields->info.isNull())
        return;
    // With no extended machine there is no one to tell, and the text is dropped without a warning.
    if (CStateMachine* machine = machineEx())
        machine->emitStateInfo(text);
}

log4cplus::Logger& CStateExInterface::stateMachineLogger() const
{
    if (CStateMachine* machine = machineEx())
        return machine->logger();
    // Keeps the returned reference valid for states that log before they join a machine.
    return Internal::fallbackLogger();
}

} // namespace QtOrlix
