/*
 * Runs two hierarchical state machines for a CiA 434 slave and routes each event to the selected
 * one. An adapter call goes through CMachines::dispatch and fire to a virtual handler of the
 * current state. The handler requests a transition with setState, and the entry actions of the
 * states entered then write the FSA state and the error indication through CFSAContext. A command
 * that neither the current state nor its superstates override ends at an empty handler of the top
 * state and is ignored.
 */
#include "parlo/profiles/ds434/LabAutomationFSAAdapter.h"

#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds434/LabAutomationSlave_p.h"
#include "zub/Macho.h"

namespace Zub {
namespace DS434 {

namespace {

// The profile's optional trace lines; the stack's fixed mask leaves them out.
constexpr unsigned int TRACE_PROFILE = 0x80;

// The box data of a machine's top state, which the states reach through context(). The pointer is
// not owned, and entry actions use it, so the slave must live as long as events can be raised.
struct CFSAContext
{
    CLabAutomationSlavePrivate* slave;
};

void trace(const char* text)
{
    PARLO_TRACE_IF(TRACE_PROFILE, "%s", text);
}

void enterWithState(CFSAContext& context, const char* text, std::uint8_t state)
{
    trace(text);
    context.slave->writeFSAState(state);
}

// Leaving Error enters NoError again, which turns the profile error indication off; moves between
// substates of NoError do not run this.
void enterNoError(CFSAContext& context)
{
    context.slave->indicateDeviceProfileError(false);
    trace("DS434::NoError::entry()");
}

void enterError(CFSAContext& context)
{
    enterWithState(context, "DS434::Error::entry()", FSA_STATE_ERROR);
    context.slave->indicateDeviceProfileError(true);
}

} // namespace

// The older machine, with configuration, non-operating and interrupted states.
namespace FSA_V0 {

// The empty handlers are the default, and a substate overrides just the events it reacts to. One
// walk through this machine is Initial, Idle (1), NonOperating (3), DirectExecution (8),
// Interrupted (6) and Idle (1), driven by the commands idle, non-operating, direct execution,
// interrupt and idle.
MACHO_TOPSTATE(LabAutomationFSA)
{
    MACHO_STATE(LabAutomationFSA)
    MACHO_BOX(CFSAContext)

    virtual void commandNonOperating() {}
    virtual void commandInterrupt() {}
    virtual void commandConfiguration() {}
    virtual void commandIdle() {}
    virtual void errorOccurred() {}
    virtual void commandDirectExecution() {}
    // Not overridden below, so a reset works in each state, Error included. It enters the top
    // state again, which writes state 15, and init() then goes down to Initial.
    virtual void resetFSA() { setState<LabAutomationFSA>(); }

protected:
    CFSAContext& context() { return LabAutomationFSA::box(); }

private:
    void entry() override { enterWithState(context(), "DS434::LabAutomationFSA::entry()", FSA_STATE_INVALID); }
    void init() override;
};

MACHO_SUBSTATE(NoError, LabAutomationFSA)
{
    MACHO_STATE(NoError)
    void errorOccurred() override;

private:
    void entry() override { enterNoError(context()); }
};

// A sibling of NoError, not a substate: a further errorOccurred finds the empty top handler, and
// only idle or a reset leads out.
MACHO_SUBSTATE(Error, LabAutomationFSA)
{
    MACHO_STATE(Error)
    void commandIdle() override;

private:
    void entry() override { enterError(context()); }
};

// Writes no state of its own, so the status word keeps 15 until the first idle command.
MACHO_SUBSTATE(Initial, NoError)
{
    MACHO_STATE(Initial)
    void commandIdle() override;

private:
    void entry() override { trace("DS434::Initial::entry()"); }
};

MACHO_SUBSTATE(Idle, NoError)
{
    MACHO_STATE(Idle)
    void commandConfiguration() override;
    void commandNonOperating() override;

private:
    void entry() override { enterWithState(context(), "DS434::Idle::entry()", FSA_STATE_IDLE); }
};

MACHO_SUBSTATE(Configuration, NoError)
{
    MACHO_STATE(Configuration)
    void commandIdle() override;

private:
    void entry() override { enterWithState(context(), "DS434::Configuration::entry()", FSA_STATE_CONFIG); }
};

// Groups the two states that an interrupt can stop, so both inherit one handler. It publishes
// nothing itself; the substate entered after it does.
MACHO_SUBSTATE(CmdProcessorActive, NoError)
{
    MACHO_STATE(CmdProcessorActive)
    void commandInterrupt() override;

private:
    void entry() override { trace("DS434::CmdProcessorActive::entry()"); }
};

MACHO_SUBSTATE(NonOperating, CmdProcessorActive)
{
    MACHO_STATE(NonOperating)
    void commandIdle() override;
    void commandDirectExecution() override;

private:
    void entry() override
    {
        enterWithState(context(), "DS434::NonOperating::entry()", FSA_STATE_NON_OPERATING);
    }
    void exit() override { trace("DS434::NonOperating::exit()"); }
};

// Has no idle handler: the way back to Idle goes through NonOperating or Interrupted.
MACHO_SUBSTATE(DirectExecution, CmdProcessorActive)
{
    MACHO_STATE(DirectExecution)
    void commandNonOperating() override;

private:
    void entry() override
    {
        enterWithState(context(), "DS434::DirectExecution::entry()", FSA_STATE_DIRECT_EXECUTION);
    }
};

MACHO_SUBSTATE(Interrupted, NoError)
{
    MACHO_STATE(Interrupted)
    void commandIdle() override;

private:
    void entry() override { enterWithState(context(), "DS434::Interrupted::entry()", FSA_STATE_INTERRUPTED); }
};

// Runs after the top state's entry has published 15. The step to Initial passes through NoError,
// whose entry clears the error indication.
void LabAutomationFSA::init()
{
    trace("DS434::LabAutomationFSA::init()");
    setState<Initial>();
}
// Inherited by the substates of NoError, so an error in any of them leads to Error without a
// handler of their own.
void NoError::errorOccurred() { setState<Error>(); }
void Error::commandIdle() { setState<Idle>(); }
void Initial::commandIdle() { setState<Idle>(); }
void Idle::commandConfiguration() { setState<Configuration>(); }
void Idle::commandNonOperating() { setState<NonOperating>(); }
void Configuration::commandIdle() { setState<Idle>(); }
void CmdProcessorActive::commandInterrupt() { setState<Interrupted>(); }
void NonOperating::commandIdle() { setState<Idle>(); }
void NonOperating::commandDirectExecution() { setState<DirectExecution>(); }
void Interrupted::commandIdle() { setState<Idle>(); }

// setState only requests the move, so without the direct write the status word would hold 8 until
// the handler ends. onFSAStateChanged therefore runs twice, first with 8 to 3 and then with 3 to
// 3.
void DirectExecution::commandNonOperating()
{
    // The state is published at once; entering NonOperating publishes it again.
    context().slave->writeFSAState(FSA_STATE_NON_OPERATING);
    setState<NonOperating>();
}

} // namespace FSA_V0

// The current machine: direct execution straight from Idle and back.
namespace FSA_V1 {

// Interrupt is declared here but no state overrides it, so it has no effect in this machine.
// Configuration and non-operating are absent altogether, and dispatch gets null for them.
MACHO_TOPSTATE(LabAutomationFSA)
{
    MACHO_STATE(LabAutomationFSA)
    MACHO_BOX(CFSAContext)

    virtual void commandInterrupt() {}
    virtual void commandIdle() {}
    virtual void errorOccurred() {}
    virtual void commandDirectExecution() {}
    virtual void resetFSA() { setState<LabAutomationFSA>(); }

protected:
    CFSAContext& context() { return LabAutomationFSA::box(); }

private:
    void entry() override { enterWithState(context(), "DS434::LabAutomationFSA::entry()", FSA_STATE_INVALID); }
    void init() override;
};

MACHO_SUBSTATE(NoError, LabAutomationFSA)
{
    MACHO_STATE(NoError)
    void errorOccurred() override;

private:
    void entry() override { enterNoError(context()); }
};

MACHO_SUBSTATE(Error, LabAutomationFSA)
{
    MACHO_STATE(Error)
    void commandIdle() override;

private:
    void entry() override { enterError(context()); }
};

MACHO_SUBSTATE(Initial, NoError)
{
    MACHO_STATE(Initial)
    void commandIdle() override;

private:
    void entry() override { trace("DS434::Initial::entry()"); }
};

MACHO_SUBSTATE(Idle, NoError)
{
    MACHO_STATE(Idle)
    void commandDirectExecution() override;

private:
    void entry() override { enterWithState(context(), "DS434::Idle::entry()", FSA_STATE_IDLE); }
};

MACHO_SUBSTATE(DirectExecution, NoError)
{
    MACHO_STATE(DirectExecution)
    void commandIdle() override;

private:
    void entry() override
    {
        enterWithState(context(), "DS434::DirectExecution::entry()", FSA_STATE_DIRECT_EXECUTION);
    }
};

// As in FSA_V0, a start or reset ends in Initial, where direct execution is ignored until an idle
// command has led to Idle.
void LabAutomationFSA::init()
{
    trace("DS434::LabAutomationFSA::init()");
    setState<Initial>();
}
void NoError::errorOccurred() { setState<Error>(); }
void Error::commandIdle() { setState<Idle>(); }
void Initial::commandIdle() { setState<Idle>(); }
void Idle::commandDirectExecution() { setState<DirectExecution>(); }
void DirectExecution::commandIdle() { setState<Idle>(); }

} // namespace FSA_V1

namespace {

// Calls the event on the machine's current state; the transitions it asks
// for run when the event call ends, at the end of the expression.
template <class T>
void fire(Macho::Machine<T>& machine, void (T::*event)())
{
    (machine.operator->().operator->()->*event)();
}

} // namespace

// Owns both machines and keeps the Macho types out of the header.
struct CLabAutomationFSAAdapter::CMachines
{
    using EventV0 = void (FSA_V0::LabAutomationFSA::*)();
    using EventV1 = void (FSA_V1::LabAutomationFSA::*)();

    // Starting a machine runs its entry actions at once, so the status word in context must
    // already be constructed here.
    explicit CMachines(CLabAutomationSlavePrivate* context)
        : v0(std::make_unique<Macho::Machine<FSA_V0::LabAutomationFSA>>(CFSAContext{context}))
        , v1(std::make_unique<Macho::Machine<FSA_V1::LabAutomationFSA>>(CFSAContext{context}))
    {
    }
    // Left to themselves, the members would be destroyed in reverse order, v1 first.
    ~CMachines()
    {
        // Shut down in the order they were started.
        v0.reset();
        v1.reset();
    }

    // An event that a machine lacks (null) changes nothing there.
    void dispatch(eFSAVersion version, EventV0 onV0, EventV1 onV1)
    {
        if (version == FSA_VERSION_0) {
            if (onV0 != nullptr)
                fire(*v0, onV0);
        } else if (onV1 != nullptr) {
            fire(*v1, onV1);
        }
    }

    std::unique_ptr<Macho::Machine<FSA_V0::LabAutomationFSA>> v0;
    std::unique_ptr<Macho::Machine<FSA_V1::LabAutomationFSA>> v1;
};

CLabAutomationFSAAdapter::CLabAutomationFSAAdapter(CLabAutomationSlavePrivate* context)
    : m_machines(std::make_unique<CMachines>(context))
{
}

CLabAutomationFSAAdapter::~CLabAutomationFSAAdapter() = default;

void CLabAutomationFSAAdapter::commandNonOperating()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::commandNonOperating, nullptr);
}

void CLabAutomationFSAAdapter::commandInterrupt()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::commandInterrupt,
                         &FSA_V1::LabAutomationFSA::commandInterrupt);
}

void CLabAutomationFSAAdapter::commandConfiguration()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::commandConfiguration, nullptr);
}

void CLabAutomationFSAAdapter::commandIdle()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::commandIdle, &FSA_V1::LabAutomationFSA::commandIdle);
}

void CLabAutomationFSAAdapter::errorOccurred()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::errorOccurred,
                         &FSA_V1::LabAutomationFSA::errorOccurred);
}

void CLabAutomationFSAAdapter::commandDirectExecution()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::commandDirectExecution,
                         &FSA_V1::LabAutomationFSA::commandDirectExecution);
}

// Resets just the selected machine; the other keeps the state it was in. It has to follow a
// version change, or the status word still shows the state of the machine used before.
void CLabAutomationFSAAdapter::resetFSA()
{
    m_machines->dispatch(m_version, &FSA_V0::LabAutomationFSA::resetFSA, &FSA_V1::LabAutomationFSA::resetFSA);
}

// Takes no lock, so the caller must keep events from running at the same time.
std::string CLabAutomationFSAAdapter::currentStateName() const
{
    if (m_version == FSA_VERSION_0)
        return m_machines->v0->currentState().name();
    return m_machines->v1->currentState().name();
}

} // namespace DS434
} // namespace Zub
