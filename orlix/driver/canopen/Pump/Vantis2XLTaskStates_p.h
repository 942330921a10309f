// The five complex-task states of the 2VI pump axis. Composite task states
// drive their substates through the substates' entered and processing
// signals; every piece of task code runs inside the state's exception
// handler.
#pragma once

#include "orlix/driver/canopen/Pump/Vantis2XLStateMachine.h"

namespace Orx {

// The one task that works with the coupling sensor active; the other four refuse to start then. It
// first takes the tension off, then makes short backward steps until the sensor clears.
class CResettingCouplingState : public CVantis2XLState
{
public:
    CResettingCouplingState(IVantis2XLAxisInterfacePrivate* service, const std::string& name, Zub::CState* parent);

protected:
    void onEntry() override;
    void onExit() override;

private:
    void onRemovingTensionEntered(Zub::CAbstractState*);
    void onRemovingTensionProcessing(Zub::CAbstractState*);
    void onUnlockingCouplingEntered(Zub::CAbstractState*);
    void onUnlockingCouplingProcessing(Zub::CAbstractState*);
    void moveUnlockDistance();

    // Counts the repeated unlocking steps, without the first one.
    int m_repeatCounter = 0;
    Zub::CTransition* m_removingFinished;
    Zub::CTransition* m_unlockingFinished;
};

// A simple task without substates: it moves to the limit under service mode until the axis stands
// still, then restores the saved profile and force limit.
class CMoveToMountPositionState : public CVantis2XLState
{
public:
    using CVantis2XLState::CVantis2XLState;

protected:
    void onEntry() override;
    void onExit() override;
    // Without exception handler: an exception here reaches the caller of
    // the processing.
    void onProcessing() override;
};

// Retreats at the service maximum velocity until standstill. It leaves the motion profile and
// force limit alone.
class CPullSyringeState : public CVantis2XLState
{
public:
    using CVantis2XLState::CVantis2XLState;

protected:
    void onEntry() override;
    void onExit() override;
    void onProcessing() override;
};

// Drives to the syringe base, backs off until the force is low, and makes that position the
// encoder's zero. It also works as a substate of CInitEncoderState.
class CFindZeroState : public CVantis2XLState
{
public:
    CFindZeroState(IVantis2XLAxisInterfacePrivate* service, const std::string& name, Zub::CState* parent);

    // Set this before the state is entered. A change during a run would leave service mode
    // switched on without the matching switch-off, or the reverse.
    void setManageServiceMode(bool manage) { m_manageServiceMode = manage; }
    void enableServiceModeIfManaged(bool enable);

protected:
    void onEntry() override;
    void onExit() override;

private:
    void onFindingSyringeBaseEntered(Zub::CAbstractState*);
    void onFindingSyringeBaseProcessing(Zub::CAbstractState*);
    void onRemovingTensionEntered(Zub::CAbstractState*);
    void onRemovingTensionProcessing(Zub::CAbstractState*);

    bool m_manageServiceMode = true;
    Zub::CTransition* m_syringeBaseDetected;
    Zub::CTransition* m_tensionRemoved;
};

// Sets the encoder's zero from the limit switch, or through the nested FindZero when a syringe is
// present.
class CInitEncoderState : public CVantis2XLState
{
public:
    CInitEncoderState(IVantis2XLAxisInterfacePrivate* service, const std::string& name, Zub::CState* parent);

protected:
    void onEntry() override;
    void onExit() override;

private:
    void onMovingToLimitSwitchEntered(Zub::CAbstractState*);
    void onMovingToLimitSwitchProcessing(Zub::CAbstractState*);
    void onMovingToZeroPositionEntered(Zub::CAbstractState*);
    void onMovingToZeroPositionProcessing(Zub::CAbstractState*);
    void onMovingOffsetEntered(Zub::CAbstractState*);
    void onMovingOffsetProcessing(Zub::CAbstractState*);

    Zub::CTransition* m_limitSwitchReached;
    Zub::CTransition* m_zeroPositionReached;
    Zub::CTransition* m_offsetMoved;
    // Triggered from both handlers of the first substate, as the syringe may be seen at the start
    // or on the way.
    Zub::CTransition* m_syringeDetected;
    // Created with its service-mode handling turned off, because this task covers that itself.
    CFindZeroState* m_findingZero;
};

} // namespace Orx
