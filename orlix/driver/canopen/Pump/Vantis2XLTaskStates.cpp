/*
 * Implements the five pump tasks as polled states that start a move and check for its end on later
 * passes. The two simple tasks do this in onEntry and onProcessing; the composite ones do it in
 * handlers connected to their substates, which queue a transition when a phase is over. Cleanup
 * sits in onExit, so it also runs after a stop or an error. Zero finding is used twice: as a task
 * and as a substate of encoder initialisation, which then manages service mode itself. Each task
 * does its own entry work before the base class's, and its own exit work after it.
 */
#include "orlix/driver/canopen/Pump/Vantis2XLTaskStates_p.h"

#include "orlix/common/SiUnits.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface_p.h"
#include "zub/Transition.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cmath>

namespace Orx {

namespace {

const SiUnits::CUnit kMillimetre(-3, 1, 1);
// Built from the same values as kMillimetre. The conversion it is passed to decides whether a
// speed or a length results.
const SiUnits::CUnit kMillimetrePerSecond(-3, 1, 1);

// A plain substate of owner whose entered signal and processing signal, the
// latter on every pass, reach the owner's handlers.
template <class Owner>
Zub::CState* activeSubstate(const std::string& name, Owner* owner, void (Owner::*onEntered)(Zub::CAbstractState*),
                            void (Owner::*onProcessing)(Zub::CAbstractState*))
{
    auto* state = new Zub::CState(name, owner);
    // The processing handlers poll for standstill, sensors and force, so they need a call on every
    // pass and not just one on entry.
    state->enableDoActivity(true);
    state->entered.connect(owner, onEntered);
    state->processing.connect(owner, onProcessing);
    return state;
}

// Takes millimetres per second and returns the axis's own velocity unit, which the move calls
// expect.
double velocityMmPerS(IAxisInterface* axis, double v)
{
    return axis->siUnits()->siUnitToVelocityUnit(v, kMillimetrePerSecond);
}

double distanceMm(IAxisInterface* axis, double d)
{
    return axis->siUnits()->siUnitToPositionUnit(d, kMillimetre);
}

} // namespace

// --- ResettingCoupling ----------------------------------------------------------------

CResettingCouplingState::CResettingCouplingState(IVantis2XLAxisInterfacePrivate* service,
                                                 const std::string& name, Zub::CState* parent)
    : CVantis2XLState(service, name, parent)
{
    Zub::CState* removing = activeSubstate("RemovingTension", this, &CResettingCouplingState::onRemovingTensionEntered,
                                           &CResettingCouplingState::onRemovingTensionProcessing);
    Zub::CState* unlocking =
        activeSubstate("UnlockingCoupling", this, &CResettingCouplingState::onUnlockingCouplingEntered,
                       &CResettingCouplingState::onUnlockingCouplingProcessing);
    auto* final = new Zub::CFinalState("ResettingCouplingFinal", this);
    m_removingFinished = removing->addTransitionTo(unlocking, "RemovingTransitionFinished");
    m_unlockingFinished = unlocking->addTransitionTo(final, "UnlockingCouplingFinished");
    setInitialState(removing);
}

// The motion profile and force limit are saved before the sensor is checked, because onExit
// restores them in either case.
void CResettingCouplingState::onEntry()
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        m_service->saveMotionProfileAndForceLimit();
        if (service->isCouplingSensorActive())
        {
            service->enableSafetyOverride(true);
            // The higher force limit is written before the axis is enabled, so it already applies
            // when the first move starts.
            service->writeForceLimit(m_service->serviceMaxForce);
            reenable();
            m_service->pause(500);
        }
        else
        {
            // Without an active sensor there is nothing to release. The entered handlers of the
            // substates check the sensor again, so no move starts on this path.
            emitFinished();
        }
    });
    CVantis2XLState::onEntry();
}

// Undoes the override, motion profile and force limit on every way out. The axis is enabled again
// only if the coupling was really released.
void CResettingCouplingState::onExit()
{
    CVantis2XLState::onExit();
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        service->enableSafetyOverride(false);
        m_service->restoreMotionProfileAndForceLimit();
        m_service->pause(500);
        if (!service->isCouplingSensorActive())
            reenable();
    });
}

void CResettingCouplingState::onRemovingTensionEntered(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        if (!service->isCouplingSensorActive())
            return;
        IAxisInterface* axis = service->axisInterface();
        // The negative sign makes the axis retreat, here at 1 mm/s, to take the load off the
        // coupling.
        axis->moveToLimit(-velocityMmPerS(axis, 1.0));
        // The processing handler takes a stopped axis as the end of the move. The pause gives the
        // motion time to begin, so that the first pass does not end the phase early.
        m_service->pause(200);
    });
}

// The phase ends on the first of three conditions. A released sensor finishes the whole task,
// since emitFinished belongs to the task state, and the unlocking phase is skipped. Standstill or
// a low force leads on to unlocking.
void CResettingCouplingState::onRemovingTensionProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        IAxisInterface* axis = service->axisInterface();
        if (!service->isCouplingSensorActive())
        {
            emitFinished();
        }
        else if (axis->isStopped())
        {
            m_service->pause(200);
            m_removingFinished->trigger(Zub::TriggerQueued);
        }
        else if (m_service->forceSensorChannel()->readInput() < 0.2)
        {
            service->axisStopMove();
            m_removingFinished->trigger(Zub::TriggerQueued);
        }
    });
}

void CResettingCouplingState::onUnlockingCouplingEntered(Zub::CAbstractState*)
{
    guarded([this] {
        // The state object is reused for later runs, so the count has to start afresh on each
        // entry.
        m_repeatCounter = 0;
        IVantis2XLAxisInterface* service = m_service->q_func();
        if (!service->isCouplingSensorActive())
            return;
        IAxisInterface* axis = service->axisInterface();
        const double acceleration = axis->siUnits()->toAccelerationUnit(100000000.0);
        // This profile replaces the saved one only until onExit restores it.
        axis->setMotionProfile(acceleration, acceleration);
        moveUnlockDistance();
    });
}

// One backward step at 1 mm/s. Repeating short steps lets the sensor be checked between them.
void CResettingCouplingState::moveUnlockDistance()
{
    IAxisInterface* axis = m_service->q_func()->axisInterface();
    axis->moveDistance(-axis->toSiPosition(2000), velocityMmPerS(axis, 1.0));
    m_service->pause(200);
}

// Repeats the step at each standstill until the sensor clears or the limit is reached. The first
// step comes from the entered handler with the count at 0. Standstills at counts 0 to 10 start 11
// more, so at most 12 steps run before the count of 11 ends the phase. Success and giving up take
// the same transition, so the sensor has to be read to tell them apart.
void CResettingCouplingState::onUnlockingCouplingProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        if (!service->isCouplingSensorActive() || m_repeatCounter > 10)
        {
            m_unlockingFinished->trigger(Zub::TriggerQueued);
        }
        else if (service->axisInterface()->isStopped())
        {
            ++m_repeatCounter;
            moveUnlockDistance();
        }
    });
}

// --- MovingToMountPosition ------------------------------------------------------------

void CMoveToMountPositionState::onEntry()
{
    // Saving comes before the coupling check, because onExit restores the values even when the
    // task is refused.
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        m_service->saveMotionProfileAndForceLimit();
        if (checkAndEmitCouplingSensorErrors())
            return;
        // Service mode is switched on before the axis is enabled, so the move runs under the
        // service settings from its start.
        service->enableServiceMode(true);
        reenableIfDisabled();
        service->moveToLimitWithServiceVelocity();
    });
    CVantis2XLState::onEntry();
}

// Standstill is the only end criterion, so a move that reached its limit and one cut short both
// count as finished.
void CMoveToMountPositionState::onProcessing()
{
    CVantis2XLState::onProcessing();
    if (m_service->q_func()->axisInterface()->isStopped())
        emitFinished();
}

// The saved profile and force limit come back after service mode has ended. The axis is enabled
// last, and only if it is disabled and the coupling sensor is inactive.
void CMoveToMountPositionState::onExit()
{
    CVantis2XLState::onExit();
    guarded([this] {
        stopAndLeaveServiceMode();
        m_service->restoreMotionProfileAndForceLimit();
        m_service->pause(200);
        reenableUnlessCoupled();
    });
}

// --- PullSyringe ----------------------------------------------------------------------

void CPullSyringeState::onEntry()
{
    // Unlike the move to the mount position, this task saves no profile or force limit, so its
    // onExit restores none.
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        if (checkAndEmitCouplingSensorErrors())
            return;
        service->enableServiceMode(true);
        reenableIfDisabled();
        IAxisInterface* axis = service->axisInterface();
        // Retreats at the highest service velocity, converted to the axis's unit; the minus sign
        // gives the direction.
        axis->moveToLimit(-axis->siUnits()->toVelocityUnit(m_service->serviceMaxVelocity));
    });
    CVantis2XLState::onEntry();
}

void CPullSyringeState::onProcessing()
{
    CVantis2XLState::onProcessing();
    // A failing status query is caught here and ends the task through "ProcessingError".
    guarded([this] {
        if (m_service->q_func()->axisInterface()->isStopped())
            emitFinished();
    });
}

void CPullSyringeState::onExit()
{
    CVantis2XLState::onExit();
    guarded([this] {
        stopAndLeaveServiceMode();
        reenableUnlessCoupled();
    });
}

// --- FindZero -------------------------------------------------------------------------

CFindZeroState::CFindZeroState(IVantis2XLAxisInterfacePrivate* service, const std::string& name,
                               Zub::CState* parent)
    : CVantis2XLState(service, name, parent)
{
    Zub::CState* findingBase = activeSubstate("FindingSyringeBase", this, &CFindZeroState::onFindingSyringeBaseEntered,
                                              &CFindZeroState::onFindingSyringeBaseProcessing);
    Zub::CState* removing = activeSubstate("RemovingTension", this, &CFindZeroState::onRemovingTensionEntered,
                                           &CFindZeroState::onRemovingTensionProcessing);
    auto* final = new Zub::CFinalState("FindZeroFinal", this);
    m_syringeBaseDetected = findingBase->addTransitionTo(removing, "SyringeBaseDetected");
    m_tensionRemoved = removing->addTransitionTo(final, "TensionRemoved");
    setInitialState(findingBase);
}

// Does nothing when FindZero runs inside InitEncoder. That task switches service mode on before it
// opens the software limits, and off in its own onExit.
void CFindZeroState::enableServiceModeIfManaged(bool enable)
{
    if (m_manageServiceMode)
        m_service->q_func()->enableServiceMode(enable);
}

void CFindZeroState::onEntry()
{
    guarded([this] {
        if (checkAndEmitCouplingSensorErrors())
            return;
        enableServiceModeIfManaged(true);
        reenableIfDisabled();
    });
    CVantis2XLState::onEntry();
}

// Also passes through here as a substate of InitEncoder. Service mode and enabling are then left
// to the parent, whose remaining work is done in its own exit.
void CFindZeroState::onExit()
{
    CVantis2XLState::onExit();
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        service->axisStopMove();
        enableServiceModeIfManaged(false);
        m_service->pause(200);
        if (!service->isCouplingSensorActive() && !service->axisInterface()->isEnabled() && m_manageServiceMode)
            reenable();
    });
}

void CFindZeroState::onFindingSyringeBaseEntered(Zub::CAbstractState*)
{
    guarded([this] { m_service->q_func()->moveToLimitWithServiceVelocity(); });
}

// Waits for standstill and then judges why the axis stopped. Disabled means that the quick stop at
// the syringe base took place, so the base is found. Still enabled means that the move ended for
// another reason, and the task finishes with the unmet-condition error.
void CFindZeroState::onFindingSyringeBaseProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        IAxisInterface* axis = m_service->q_func()->axisInterface();
        if (!axis->isStopped())
            return;
        // The drive's quick stop at the syringe base disables it.
        if (!axis->isEnabled())
        {
            m_service->pause(500);
            m_syringeBaseDetected->trigger(Zub::TriggerQueued);
            return;
        }
        finishWithUnmetCondition("FindZeroState", "axis is enabled but should be disabled after quick stop.");
    });
}

void CFindZeroState::onRemovingTensionEntered(Zub::CAbstractState*)
{
    guarded([this] {
        if (checkAndEmitCouplingSensorErrors())
            return;
        // The quick stop has left the axis disabled, so it must be enabled before it can retreat.
        reenable();
        IAxisInterface* axis = m_service->q_func()->axisInterface();
        // Backs off by at most 5 mm at 0.5 mm/s, which takes about 10 seconds if the force does
        // not drop earlier.
        axis->moveDistance(-distanceMm(axis, 5.0), velocityMmPerS(axis, 0.5));
    });
}

void CFindZeroState::onRemovingTensionProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        IAxisInterface* axis = service->axisInterface();
        // Goes on while the axis moves and the force is 0.1 or more. A reading of 0.05 ends the
        // retreat early; otherwise the end of the 5 mm does.
        if (!axis->isStopped() && !(m_service->forceSensorChannel()->readInput() < 0.1))
            return;
        // The axis is stopped and disabled before the encoder is reset, so that the zero is not
        // taken from a driven axis.
        service->axisStopMove();
        axis->disable();
        // This position becomes the encoder's zero.
        service->resetAbsoluteEncoderPosition();
        m_service->pause(500);
        m_tensionRemoved->trigger(Zub::TriggerQueued);
    });
}

// --- InitEncoder ----------------------------------------------------------------------

CInitEncoderState::CInitEncoderState(IVantis2XLAxisInterfacePrivate* service, const std::string& name,
                                     Zub::CState* parent)
    : CVantis2XLState(service, name, parent)
{
    // There are two routes to the final state. Without a syringe the axis goes to the limit
    // switch, then to the zero position, then through the offset move. With a syringe the first
    // substate hands over to FindZero instead, which sets the zero at the syringe base.
    Zub::CState* toLimit = activeSubstate("MovingToLimitSwitch", this, &CInitEncoderState::onMovingToLimitSwitchEntered,
                                          &CInitEncoderState::onMovingToLimitSwitchProcessing);
    Zub::CState* toZero =
        activeSubstate("MovingToZeroPosition", this, &CInitEncoderState::onMovingToZeroPositionEntered,
                       &CInitEncoderState::onMovingToZeroPositionProcessing);
    Zub::CState* offset = activeSubstate("MovingOffset", this, &CInitEncoderState::onMovingOffsetEntered,
                                         &CInitEncoderState::onMovingOffsetProcessing);
    m_findingZero = new CFindZeroState(service, "FindingZero", this);
    m_findingZero->setManageServiceMode(false);
    auto* final = new Zub::CFinalState("InitEncoderFinal", this);
    m_limitSwitchReached = toLimit->addTransitionTo(toZero, "LimitSwitchReached");
    m_zeroPositionReached = toZero->addTransitionTo(offset, "ZeroPositionReached");
    m_offsetMoved = offset->addTransitionTo(final, "OffsetMoved");
    m_syringeDetected = toLimit->addTransitionTo(m_findingZero, "SyringeDetected");
    // Taken whenever the nested FindZero finishes, also when it did so with an error. The
    // emergency has then already been emitted.
    m_findingZero->addFinishedTransitionTo(final);
    setInitialState(toLimit);
}

void CInitEncoderState::onEntry()
{
    guarded([this] {
        if (checkAndEmitCouplingSensorErrors())
            return;
        IVantis2XLAxisInterface* service = m_service->q_func();
        IAxisInterface* axis = service->axisInterface();
        if (axis->isEnabled())
            axis->disable();
        // The encoder error is reset while the axis is disabled; it is enabled again only at the
        // end of this block.
        service->resetAbsoluteEncoderError();
        m_service->pause(500);
        // Has to come before the limits are written, since service mode brings limit values of its
        // own.
        service->enableServiceMode(true);
        // Both limits fit a signed 32-bit integer, whose range ends at about 2147 million either
        // way.
        const std::int32_t minimum = -1000000000;
        const std::int32_t maximum = 1000000000;
        LOG4CPLUS_TRACE(vantis2XLStateMachineLogger(), "Setting limits of axis " << service->device()->getName()
                                                                                 << " to min: " << minimum
                                                                                 << "  max: " << maximum);
        // Opens the software limits beyond the service-mode values.
        m_service->writeLimit(1, minimum);
        m_service->writeLimit(2, maximum);
        // No check for an enabled axis is needed here, because it was disabled above.
        reenable();
    });
    CVantis2XLState::onEntry();
}

void CInitEncoderState::onExit()
{
    CVantis2XLState::onExit();
    guarded([this] {
        stopAndLeaveServiceMode();
        // The zero phase leaves the axis disabled, and the offset phase enables it only when it
        // has to move, so it may still be off here.
        reenableUnlessCoupled();
    });
}

void CInitEncoderState::onMovingToLimitSwitchEntered(Zub::CAbstractState*)
{
    guarded([this] {
        // With a syringe in place the axis must not search for the limit switch, so the other
        // route is chosen before any move.
        if (m_service->syringeSensorChannel()->isOn())
        {
            m_syringeDetected->trigger(Zub::TriggerQueued);
            return;
        }
        IAxisInterface* axis = m_service->q_func()->axisInterface();
        // Twice the travel range is enough to reach the switch from any position inside the
        // limits. With limits of -10 and 90 the range is 100 and the axis is sent back by 200.
        const double range = std::fabs(axis->maxPosition() - axis->minPosition());
        axis->moveDistance(-(2.0 * range), axis->maxVelocity());
        m_service->pause(200);
    });
}

void CInitEncoderState::onMovingToLimitSwitchProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        // Checked before standstill, so a syringe noticed during the move changes the route at
        // once.
        if (m_service->syringeSensorChannel()->isOn())
        {
            m_syringeDetected->trigger(Zub::TriggerQueued);
            return;
        }
        if (!service->axisInterface()->isStopped())
            return;
        // Standstill counts as success only with the switch active. Otherwise the move ended
        // early, the position is unknown, and the task finishes with the unmet-condition error.
        if (service->isLimitSwitchActive(false))
        {
            m_limitSwitchReached->trigger(Zub::TriggerQueued);
            m_service->pause(500);
            return;
        }
        finishWithUnmetCondition("InitEncoderState", "limit switch should be active but is not");
    });
}

void CInitEncoderState::onMovingToZeroPositionEntered(Zub::CAbstractState*)
{
    guarded([this] {
        IAxisInterface* axis = m_service->q_func()->axisInterface();
        // Moves forward from the limit switch by the size of the minimum position. With a minimum
        // of -10 that is 10 forward, to the point that becomes zero.
        axis->moveDistance(std::fabs(axis->minPosition()), axis->maxVelocity());
        m_service->pause(200);
    });
}

void CInitEncoderState::onMovingToZeroPositionProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        IAxisInterface* axis = service->axisInterface();
        if (!axis->isStopped())
            return;
        // The axis stays off after the reset, which is why the offset phase enables it before
        // moving.
        axis->disable();
        service->resetAbsoluteEncoderPosition();
        m_service->pause(500);
        m_zeroPositionReached->trigger(Zub::TriggerQueued);
    });
}

// Makes sure that the axis ends up below its maximum position. With the position at 0 and a
// maximum of 90 nothing moves. With a maximum of -3, in millimetres, the offset is 3 + 1 = 4 and
// the axis goes to -4. Equal values also cause a move, of 1 mm.
void CInitEncoderState::onMovingOffsetEntered(Zub::CAbstractState*)
{
    guarded([this] {
        IVantis2XLAxisInterface* service = m_service->q_func();
        IAxisInterface* axis = service->axisInterface();
        const double position = axis->actualPosition();
        const double maximum = service->axisMaxPosition();
        if (maximum > position)
        {
            m_offsetMoved->trigger(Zub::TriggerQueued);
            return;
        }
        axis->enable();
        const double offset = std::fabs(maximum - position) + distanceMm(axis, 1.0);
        LOG4CPLUS_INFO(vantis2XLStateMachineLogger(),
                       "Moving offset distance " << offset << " for axis " << service->device()->getName());
        axis->moveDistance(-offset, axis->maxVelocity());
    });
}

void CInitEncoderState::onMovingOffsetProcessing(Zub::CAbstractState*)
{
    guarded([this] {
        if (m_service->q_func()->axisInterface()->isStopped())
            m_offsetMoved->trigger(Zub::TriggerQueued);
    });
}

} // namespace Orx
