#include "parlo/profiles/ds434/LabAutomationFSAAdapter.h"

#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ds434/LabAutomationSlave_p.h"
#include "zub/Macho.h"

namespace Zub {
namespace DS434 {

namespace {

// The profile's optional trace lines; the stack's fixed mask leaves them out.
constexpr unsigned int TRACE_PROFILE = 0x80;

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

void LabAutomationFSA::init()
{
    trace("DS434::LabAutomationFSA::init()");
    setState<Initial>();
}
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

void DirectExecution::commandNonOperating()
{
    // The state is published at once; entering NonOperating publishes it again.
    context().slave->writeFSAState(FSA_STATE_NON_OPERATING);
    setState<NonOperating>();
}

} // namespace FSA_V0

// The current machine: direct execution straight from Idle and back.
namespace FSA_V1 {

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

struct CLabAutomationFSAAdapter::CMachines
{
    explicit CMachines(CLabAutomationSlavePrivate* context)
        : v0(std::make_unique<Macho::Machine<FSA_V0::LabAutomationFSA>>(CFSAContext{context}))
        , v1(std::make_unique<Macho::Machine<FSA_V1::LabAutomationFSA>>(CFSAContext{context}))
    {
    }
    ~CMachines()
    {
        // Shut down in the order they were started.
        v0.reset();
        v1.reset();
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
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->commandNonOperating();
}

void CLabAutomationFSAAdapter::commandInterrupt()
{
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->commandInterrupt();
    else
        (*m_machines->v1)->commandInterrupt();
}

void CLabAutomationFSAAdapter::commandConfiguration()
{
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->commandConfiguration();
}

void CLabAutomationFSAAdapter::commandIdle()
{
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->commandIdle();
    else
        (*m_machines->v1)->commandIdle();
}

void CLabAutomationFSAAdapter::errorOccurred()
{
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->errorOccurred();
    else
        (*m_machines->v1)->errorOccurred();
}

void CLabAutomationFSAAdapter::commandDirectExecution()
{
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->commandDirectExecution();
    else
        (*m_machines->v1)->commandDirectExecution();
}

void CLabAutomationFSAAdapter::resetFSA()
{
    if (m_version == FSA_VERSION_0)
        (*m_machines->v0)->resetFSA();
    else
        (*m_machines->v1)->resetFSA();
}

std::string CLabAutomationFSAAdapter::currentStateName() const
{
    if (m_version == FSA_VERSION_0)
        return m_machines->v0->currentState().name();
    return m_machines->v1->currentState().name();
}

} // namespace DS434
} // namespace Zub
