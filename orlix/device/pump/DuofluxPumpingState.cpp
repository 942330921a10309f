/*
 * Runs one syringe through its share of the continuous flow: refill, wait for the partner's
 * signal, dispense, and refill again. On each dispensing entry the phase number chooses between
 * ramping up, constant flow and ramping down; timers then start the hand-over, end a volume
 * request or close a ramp. Leaving the state pauses the cross-flow timer and the deep history
 * remembers the substate, so a re-entry resumes the stroke with newly planned ramps. Syringe pump
 * and partner have to be set before the state runs.
 */
#include "orlix/device/pump/DuofluxPumpingState.h"
#include "orlix/device/pump/DuofluxTiming.h"

#include "hsmcore/HistoryStateEx.h"
#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/StateWithDoActivity.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/pump/DuofluxControlQt.h"
#include "orlix/device/pump/DuofluxEvent.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxValve.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "platform/timerkit/PausableQTimer.h"
#include "platform/timerkit/QStringStream.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Orx {

using SiUnits::CValueWithUnit;

namespace {

const SiUnits::CUnit& ml()
{
    return CDuofluxParam::ml();
}

using Duoflux::timerInterval;

// Qt's default coarse timer may be off by 5 percent, up to 450 ms on a 9 s stroke, so the
// hand-over needs the precise type.
QTimer* preciseSingleShot(QObject* parent)
{
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

} // namespace

class DuofluxPumpingStatePrivate
{
public:
    explicit DuofluxPumpingStatePrivate(CDuofluxPumpingState* state) : q(state) {}

    CDuofluxControlQt* machine() const { return qobject_cast<CDuofluxControlQt*>(q->machine()); }
    const IDeviceAccessInterlock* lock() const { return machine()->deviceAccessInterlock(); }
    log4cplus::Logger& logger() const { return machine()->logger(); }
    std::string name() const
    {
        if (SyringePump != nullptr && SyringePump->device() != nullptr)
            return SyringePump->device()->getName();
        return q->objectName().toStdString();
    }
    double fillLevel() const { return SyringePump->syringeFillLevelWithUnit(ml()).value(); }
    double measuredFlow() const
    {
        return SyringePump->currentFlowWithUnit(ml(), FLOW_MEASURED).value();
    }
    double targetFlow() const { return machine()->targetFlow().convertTo(ml()); }
    CDuofluxValve* valve() const
    {
        return machine()->valve(static_cast<unsigned char>(machine()->parameters().indexOfPump(SyringePump)));
    }

    // Runs the body of a slot and hands whatever it throws to the machine, with the name of the
    // phase. Qt does not support exceptions that leave a slot, so work on the pump goes through
    // here.
    template <class Fn>
    void guarded(const char* what, Fn fn)
    {
        try {
            fn();
        } catch (const std::exception& e) {
            machine()->handleException(q, QString::fromLatin1(what) + ": " + QString::fromStdString(e.what()));
        } catch (...) {
            machine()->handleException(q, QString::fromLatin1(what) + ": unknown exception");
        }
    }

    void setDispenseState(int state);
    void resetDispenseState();
    void setFlowProfile(int acceleration, int deceleration);
    void generateFlow(double flow_ml_s);
    void pumpVolume(double volume_ml, double flow_ml_s);
    void generateTargetFlow(int ramp);
    void startPumpSwitchTimer();
    void startCrossFlowTimer();
    void startConstantFlow();
    void startAcceleratingFlow();
    void startDeceleratingFlow();
    void sleepMs(double ms, double boundMs);
    void recordStartLevels();

    // The phase the next dispensing entry starts in: 0 ramps up, 1 holds constant flow, 2 ramps
    // down.
    int DispenseState = 1;
    CDuofluxPumpingState* q;
    QTimer* PumpSwitchTimer = nullptr;
    QTimer* OverlapStartTimer = nullptr;
    QTimer* VolumeTimer = nullptr;
    CValueWithUnit Acceleration;
    CValueWithUnit Deceleration;
    ISyringePumpInterface* SyringePump = nullptr;
    QObject* partner = nullptr;
    QtOrlix::CPausableQTimer* CrossFlowTimer = nullptr;
    // The flow last ordered from the syringe, which during a two-part ramp is the intermediate
    // flow; resumed ramps compare it with the new target.
    CValueWithUnit LastTargetFlow{0.0, ml()};
    // True when the current order covers the rest of a volume request; doDispensing then ends the
    // whole request instead of going on to a refill.
    bool finalStroke = false;
    // Both start levels are equal at first; resetDosedVolume moves only the dose level. With a
    // start at 10 ml, a reset at 7 ml and a level of 5 ml, 5 ml are dispensed but 2 ml dosed.
    double fillLevelAtDispenseStart = 0.0;
    double fillLevelAtDoseStart = 0.0;
    // Stays true when the state is left during a stroke, so the volume of an interrupted stroke
    // can still be read.
    bool dispensing = false;
    double pumpSwitchFillLevel_ml = 0.0;

    QtOrlix::CStateEx* initial = nullptr;
    QtOrlix::CStateWithDoActivity* refilling = nullptr;
    QtOrlix::CStateEx* waiting = nullptr;
    QtOrlix::CStateWithDoActivity* dispensingState = nullptr;
    QtOrlix::CHistoryStateEx* history = nullptr;
    QtOrlix::CSignalTransitionEx* initalFinished = nullptr;
};

CDuofluxPumpingState::CDuofluxPumpingState(const QString& name, QState* parent)
    : QtOrlix::CStateEx(name, parent), d(new DuofluxPumpingStatePrivate(this))
{
    using namespace QtOrlix;
    d->PumpSwitchTimer = preciseSingleShot(this);
    connect(d->PumpSwitchTimer, &QTimer::timeout, this, &CDuofluxPumpingState::onPumpSwitchTimeout,
            Qt::DirectConnection);
    d->OverlapStartTimer = preciseSingleShot(this);
    connect(d->OverlapStartTimer, &QTimer::timeout, this, &CDuofluxPumpingState::onOverlapStartTimeout,
            Qt::DirectConnection);
    d->VolumeTimer = preciseSingleShot(this);
    // Found by name, so that what a final stroke armed can be read back.
    d->VolumeTimer->setObjectName(QStringLiteral("VolumeTimer"));
    connect(d->VolumeTimer, &QTimer::timeout, this, &CDuofluxPumpingState::onVolumeTimeout,
            Qt::DirectConnection);
    d->CrossFlowTimer = new CPausableQTimer(this);
    connect(d->CrossFlowTimer, &CPausableQTimer::timeout, this, &CDuofluxPumpingState::onCrossFlowFinished,
            Qt::DirectConnection);

    d->initial = new CStateEx(QStringLiteral("Initial"), this);
    d->initial->setEntryActivity(this, SLOT(onInitialEntered()));
    d->refilling = new CStateWithDoActivity(QStringLiteral("Refilling"), this, 100);
    d->refilling->setEntryActivity(this, SLOT(onRefillingEntered()));
    d->refilling->setDoActivity(this, SLOT(doRefilling()));
    d->waiting = new CStateEx(QStringLiteral("Waiting"), this);
    d->waiting->setEntryActivity(this, SLOT(onWaitingEntered()));
    d->dispensingState = new CStateWithDoActivity(QStringLiteral("Dispensing"), this, 100);
    d->dispensingState->setEntryActivity(this, SLOT(onDispensingEntered()));
    d->dispensingState->setDoActivity(this, SLOT(doDispensing()));
    d->history = new CHistoryStateEx(objectName() + QStringLiteral("History "), QHistoryState::DeepHistory, this);

    d->initalFinished = new CSignalTransitionEx(QStringLiteral("InitalFinished"), d->initial,
                                                SIGNAL(activityFinished()), d->initial);
    d->refilling->addActivityFinishedTransition(d->waiting);
    // The slot hangs on this transition, not on the exit: a stroke interrupted by leaving the
    // whole state is not reported as finished.
    d->dispensingState->addActivityFinishedTransition(d->refilling, this, SLOT(onDispensingLeft()));
    setInitialState(d->initial);
}

CDuofluxPumpingState::~CDuofluxPumpingState() = default;

void CDuofluxPumpingState::setSyringePump(ISyringePumpInterface* pump)
{
    d->SyringePump = pump;
}

ISyringePumpInterface* CDuofluxPumpingState::syringePump() const
{
    return d->SyringePump;
}

void CDuofluxPumpingState::setPartnerState(QObject* other)
{
    d->partner = other;
    // Each call adds a transition and removes none, so the partner is to be set once.
    d->waiting->addSignalTransition(other, SIGNAL(pumpSwitchingStarts()), d->dispensingState);
}

void CDuofluxPumpingState::setStartDispensing(bool dispensing)
{
    setInitialState(d->initial);
    // The syringe that starts has no partner flow to blend with and goes straight to constant
    // flow; the other refills first and will ramp up.
    d->setDispenseState(dispensing ? 1 : 0);
    QAbstractState* first = dispensing ? static_cast<QAbstractState*>(d->dispensingState)
                                       : static_cast<QAbstractState*>(d->refilling);
    d->initalFinished->setTargetState(first);
    d->history->setDefaultState(first);
}

double CDuofluxPumpingState::dispensedVolume_ml() const
{
    // Outside a stroke the level rises with the refill and would give a negative volume, so 0 is
    // returned.
    if (!d->dispensing || d->SyringePump == nullptr)
        return 0.0;
    return d->fillLevelAtDispenseStart - d->fillLevel();
}

double CDuofluxPumpingState::dosedVolume_ml() const
{
    if (!d->dispensing || d->SyringePump == nullptr)
        return 0.0;
    return d->fillLevelAtDoseStart - d->fillLevel();
}

int CDuofluxPumpingState::dispenseState() const
{
    return d->DispenseState;
}

void CDuofluxPumpingState::stopTimers()
{
    d->PumpSwitchTimer->stop();
    d->OverlapStartTimer->stop();
    d->VolumeTimer->stop();
    d->CrossFlowTimer->stop();
}

void CDuofluxPumpingState::resetHistory()
{
    // Drops a paused hand-over as well: its remaining time would otherwise be taken for a ramp to
    // resume on the next accelerating entry.
    d->CrossFlowTimer->stop();
    setInitialState(d->initial);
}

void CDuofluxPumpingState::resetDosedVolume()
{
    if (d->SyringePump == nullptr)
        return;
    d->guarded("resetDosedVolume", [this] {
        const double level = d->fillLevel();
        CDeviceAcessGuard guard(d->lock());
        d->fillLevelAtDoseStart = level;
    });
}

void DuofluxPumpingStatePrivate::recordStartLevels()
{
    const double level = fillLevel();
    CDeviceAcessGuard guard(lock());
    fillLevelAtDispenseStart = level;
    fillLevelAtDoseStart = level;
}

void CDuofluxPumpingState::onInitialEntered()
{
    d->guarded("Initial", [this] {
        // From now on an entry goes to the history and resumes the interrupted substate, until
        // setStartDispensing or resetHistory restores Initial.
        setInitialState(d->history);
        const double crossFlow_s = d->machine()->parameters().realCrossFlowDuration_s();
        d->CrossFlowTimer->setInterval(timerInterval(crossFlow_s * 1000.0));
        d->CrossFlowTimer->stop();
        d->initial->leave();
        d->recordStartLevels();
    });
}

void DuofluxPumpingStatePrivate::setDispenseState(int state)
{
    if (machine() != nullptr)
        LOG4CPLUS_TRACE(logger(), name() << ": setDispenseState(" << state << ")");
    DispenseState = state;
}

void DuofluxPumpingStatePrivate::resetDispenseState()
{
    // Stopping the timer here lets the next stroke find no hand-over in progress and begin a fresh
    // ramp up.
    CrossFlowTimer->stop();
    setDispenseState(0);
    LOG4CPLUS_DEBUG(logger(), name() << ": resetDrispensState CrossFlowTimer->isActive(): "
                                     << (CrossFlowTimer->isActive() ? 1 : 0));
}

void CDuofluxPumpingState::onRefillingEntered()
{
    d->guarded("Refilling", [this] {
        {
            CDeviceAcessGuard guard(d->lock());
            // Cleared before the plunger moves back, so the refill is not counted as negative
            // dosing.
            d->dispensing = false;
        }
        d->resetDispenseState();
        {
            CDeviceAcessGuard guard(d->lock());
            d->valve()->switchToPosition(Duoflux::ASPIRATING_POSITION);
        }
        // The refill adds nothing to the delivered flow, so it may use the steepest ramps. It has
        // to reach Waiting before the partner signals, as only Waiting reacts to that signal.
        const double a = d->SyringePump->maximumFlowAcceleration();
        d->SyringePump->setFlowProfile(a, a);
        const CDuofluxParam p = d->machine()->parameters();
        // refillVolume serves as a fill level to reach, not as an amount to draw, so a refill
        // resumed halfway ends at the same level.
        d->SyringePump->setSyringeFillLevel(p.refillVolume(ml()), p.refillFlow());
    });
}

void CDuofluxPumpingState::doRefilling()
{
    d->guarded("Refilling", [this] {
        if (!d->SyringePump->isPumping())
            d->refilling->leave();
    });
}

void CDuofluxPumpingState::onWaitingEntered()
{
    // The levels are taken after the refill and not on the dispensing entry, so a resumed stroke
    // keeps its count.
    d->guarded("Waiting", [this] { d->recordStartLevels(); });
}

void CDuofluxPumpingState::onDispensingEntered()
{
    d->guarded("Dispensing", [this] {
        {
            CDeviceAcessGuard guard(d->lock());
            d->dispensing = true;
        }
        LOG4CPLUS_DEBUG(d->logger(), d->name() << ": CDuofluxPumpingState::onDispensingEntered");
        {
            CDeviceAcessGuard guard(d->lock());
            d->valve()->switchToPosition(Duoflux::DISPENSING_POSITION);
        }
        switch (d->DispenseState) {
        case 0:
            LOG4CPLUS_DEBUG(d->logger(), d->name() << ": CrossFlowAccelerating");
            d->startAcceleratingFlow();
            break;
        case 1:
            LOG4CPLUS_DEBUG(d->logger(), d->name() << ": ConstantFlow");
            d->startConstantFlow();
            break;
        case 2:
            LOG4CPLUS_DEBUG(d->logger(), d->name() << ": CrossFlowDecelerating");
            d->startDeceleratingFlow();
            break;
        default:
            break;
        }
    });
}

void CDuofluxPumpingState::doDispensing()
{
    d->guarded("Dispensing", [this] {
        if (d->SyringePump->isPumping())
            return;
        if (!d->finalStroke) {
            d->dispensingState->leave();
            return;
        }
        // The rest of a volume request has been dosed: the request ends.
        if (auto* pumping = qobject_cast<QtOrlix::CStateEx*>(parentState()))
            pumping->leave();
    });
}

void CDuofluxPumpingState::onDispensingLeft()
{
    d->guarded("Dispensing", [this] {
        const double level = d->fillLevel();
        // One hold of the lock until the machine has added the stroke, so
        // that no query sees it in neither place.
        CDeviceAcessGuard guard(d->lock());
        d->dispensing = false;
        Q_EMIT dispensingFinished(d->fillLevelAtDispenseStart - level, d->fillLevelAtDoseStart - level);
    });
}

void CDuofluxPumpingState::onExit(QEvent* event)
{
    d->PumpSwitchTimer->stop();
    d->OverlapStartTimer->stop();
    // A volume timer left running would later stop a syringe that serves
    // the next request.
    d->VolumeTimer->stop();
    // Paused, not stopped: the remaining time tells a resumed ramp how long it may still last. A 2
    // s ramp left after 0.5 s goes on with 1.5 s.
    d->CrossFlowTimer->pause();
    QtOrlix::CStateEx::onExit(event);
}

// Zero selects the steepest rate, any other value the rate belonging to the target flow. Both
// rates are kept in the fields because startPumpSwitchTimer plans with them, so the profile has to
// be set before a flow is ordered.
void DuofluxPumpingStatePrivate::setFlowProfile(int acceleration, int deceleration)
{
    const CDuofluxParam p = machine()->parameters();
    const double rmax = p.maxFlowChangeRate(ml());
    const double r = p.flowChangeRate_ml_s2(targetFlow());
    Acceleration = CValueWithUnit(acceleration != 0 ? r : rmax, ml())
                       .convertToUnit(SyringePump->siUnits()->flowAccelerationUnit());
    const int mode = deceleration == 2 ? 1 : deceleration;
    LOG4CPLUS_TRACE(logger(), name() << ": DecelerationMode " << mode);
    Deceleration = CValueWithUnit(mode != 0 ? r : rmax, ml())
                       .convertToUnit(SyringePump->siUnits()->flowDecelerationUnit());
    SyringePump->setFlowProfile(Acceleration.value(), Deceleration.value());
}

void DuofluxPumpingStatePrivate::generateFlow(double flow_ml_s)
{
    SyringePump->generateFlow(CValueWithUnit(flow_ml_s, ml()));
    LastTargetFlow = CValueWithUnit(flow_ml_s, ml());
    startPumpSwitchTimer();
}

// The syringe gets a plain flow order and the volume is kept by time alone: 3 ml at 0.5 ml/s run
// for 3 / 0.5 * 1000 = 6000 ms before onVolumeTimeout stops it.
void DuofluxPumpingStatePrivate::pumpVolume(double volume_ml, double flow_ml_s)
{
    SyringePump->generateFlow(CValueWithUnit(flow_ml_s, ml()));
    LastTargetFlow = CValueWithUnit(flow_ml_s, ml());
    startPumpSwitchTimer();
    const double ms = volume_ml / flow_ml_s * 1000.0;
    const int interval = timerInterval(static_cast<double>(std::round(static_cast<float>(ms))));
    LOG4CPLUS_TRACE(logger(), name() << ": VolumeStimer->start: " << interval);
    VolumeTimer->start(interval);
}

void DuofluxPumpingStatePrivate::generateTargetFlow(int ramp)
{
    const stPumpingRequest request = machine()->pumpingRequest();
    const double flow = request.flow.convertTo(ml());
    if (!request.continuousFlow) {
        const double remaining = request.volume.convertTo(ml()) - machine()->dosedVolume().convertTo(ml());
        const double level = fillLevel();
        // Example: of 12 ml requested, 9 ml are dosed and 10 ml are in the syringe; the remaining
        // 3 ml fit, so this is the final stroke. With only 2 ml left in the syringe it runs as an
        // ordinary stroke. A remainder down to -1 ml also counts as final, so a small overshoot
        // does not start another full stroke.
        if (remaining <= level && remaining > -1.0) {
            finalStroke = true;
            setFlowProfile(ramp, 2);
            LOG4CPLUS_TRACE(logger(), name() << " RemainingVolume_ml: " << remaining);
            LOG4CPLUS_TRACE(logger(), name() << " CurrentFlow: " << flow);
            pumpVolume(remaining, flow);
            return;
        }
    }
    finalStroke = false;
    setFlowProfile(ramp, 2);
    generateFlow(flow);
}

// Plans when the hand-over begins, from the stroke less the reserve, the volume already used and
// both ramps. Example: a full 10 ml stroke, target 1 ml/s from standstill, both rates 0.5 ml/s^2,
// cross-flow 2 s, maximum 2 ml/s. The reserve is 1 ml, each ramp takes 2 s and 1 ml, the remaining
// 7 ml run 7 s, and the timer fires after 7 + 2 = 9 s.
void DuofluxPumpingStatePrivate::startPumpSwitchTimer()
{
    const CDuofluxParam p = machine()->parameters();
    const double Q = targetFlow();
    const double V0 = measuredFlow();
    const double a = Acceleration.convertTo(ml());
    const double dec = Deceleration.convertTo(ml());
    const double accelerationTime = std::fabs(Q - V0) / a;
    const double decelerationTime = Q / dec;
    const double decelerationVolume = decelerationTime * Q * 0.5;
    const double accelerationVolume = (V0 + Q) * accelerationTime * 0.5;
    const double stroke = p.volumeStroke(ml());
    // The reserve shrinks to 0 at the maximum flow. If the ramp down lasts the cross-flow
    // duration, it begins at the same level for each target: with 2 s and a maximum of 2 ml/s, 1 +
    // 1 ml at 1 ml/s and 1.5 + 0.5 ml at 0.5 ml/s.
    pumpSwitchFillLevel_ml = p.realCrossFlowDuration_s() * (p.maximumFlow(ml()) - Q) * 0.5;
    const double dispensableStroke = stroke - pumpSwitchFillLevel_ml;
    const double constantFlowVolume =
        dispensableStroke - (stroke - fillLevel()) - decelerationVolume - accelerationVolume;
    const double constantFlowTime = constantFlowVolume / Q;
    const double timeToCrossFlowStart = constantFlowTime + accelerationTime;
    LOG4CPLUS_DEBUG(logger(), name() << ": DuofluxPumpingStatePrivate::startPumpSwitchTimer");
    LOG4CPLUS_TRACE(logger(), name() << ": TargetFlow_ml_s " << Q);
    LOG4CPLUS_TRACE(logger(), name() << ": CurrentFlow_ml_s " << V0);
    LOG4CPLUS_TRACE(logger(), name() << ": AccelerationTime_s " << accelerationTime);
    LOG4CPLUS_TRACE(logger(), name() << ": DecelerationTime_s " << decelerationTime);
    LOG4CPLUS_TRACE(logger(), name() << ": DecelerationVolume_ml " << decelerationVolume);
    LOG4CPLUS_TRACE(logger(), name() << ": AccelerationVolume_ml " << accelerationVolume);
    LOG4CPLUS_TRACE(logger(), name() << ": ConstantFlowVolume_ml " << constantFlowVolume);
    LOG4CPLUS_TRACE(logger(), name() << ": ConstantFlowTime_s " << constantFlowTime);
    LOG4CPLUS_DEBUG(logger(), name() << ": TimeToCrossFlowStart_s " << timeToCrossFlowStart);
    PumpSwitchTimer->start(timerInterval(timeToCrossFlowStart * 1000.0));
    // The partner is signalled ahead of this syringe's ramp down: with 0.5 s overlap and a switch
    // at 9 s, at 8.5 s.
    if (p.overlapDuration_s() > 0.0)
        OverlapStartTimer->start(timerInterval((timeToCrossFlowStart - p.overlapDuration_s()) * 1000.0));
}

void DuofluxPumpingStatePrivate::startCrossFlowTimer()
{
    LOG4CPLUS_TRACE(logger(), name() << ": startCrossFlowTimer()");
    CrossFlowTimer->start(QtOrlix::CPausableQTimer::CONTINUE_PAUSED);
}

void DuofluxPumpingStatePrivate::startConstantFlow()
{
    LOG4CPLUS_DEBUG(logger(), name() << ": startConstantFlow " << targetFlow());
    generateTargetFlow(FLOW_RAMP_STEEP);
}

// A sleep of the machine's thread while a resumed ramp runs its first part;
// skipped when the planned time is not finite, and never longer than bound.
void DuofluxPumpingStatePrivate::sleepMs(double ms, double boundMs)
{
    // The thread's event loop stands still meanwhile, so timers armed before the sleep are served
    // only after it; the bound limits that delay.
    const unsigned long interval = Duoflux::sleepInterval(ms, boundMs);
    if (interval > 0)
        QThread::msleep(interval);
}

void DuofluxPumpingStatePrivate::startAcceleratingFlow()
{
    if (!CrossFlowTimer->isActive()) {
        LOG4CPLUS_TRACE(logger(), name() << ": !CrossFlowTimer->isActive()");
        generateTargetFlow(FLOW_RAMP_GENTLE);
        startCrossFlowTimer();
        return;
    }
    const CDuofluxParam p = machine()->parameters();
    const double tcr = CrossFlowTimer->remainingTime() / 1000.0;
    const double V0 = measuredFlow();
    const double V2 = targetFlow();
    const double a2 = p.flowChangeRate_ml_s2(V2);
    double a1 = p.maxFlowChangeRate(ml());
    // After a lowered target the first part has to brake instead of speeding up.
    if (LastTargetFlow.convertTo(ml()) > V2)
        a1 = -a1;
    // Both parts together have to reach V2 after tcr: V0 + a1 * t1 + a2 * (tcr - t1) = V2, solved
    // for t1. Example: V0 0, V2 1 ml/s, tcr 1 s, a1 2.5, a2 0.5 give t1 = 0.5 / 2 = 0.25 s and V1
    // = 0.625 ml/s; the other 0.75 s at 0.5 add the missing 0.375.
    const double t1 = (V2 - V0 - a2 * tcr) / (a1 - a2);
    const double V1 = a1 * t1 + V0;
    LOG4CPLUS_TRACE(logger(), name() << ": setAccelerationStateFlowProfile");
    LOG4CPLUS_TRACE(logger(), name() << ": V0: " << V0 << "  V1: " << V1 << "  V2: " << V2 << "  a2: " << a2
                                     << "  a1: " << a1 << "  tcr: " << tcr << "  t1: " << t1);
    // Without a finite first part the ramp goes straight on to the target.
    if (std::isfinite(t1) && t1 > 0.0 && V1 > 0.0) {
        setFlowProfile(FLOW_RAMP_STEEP, FLOW_RAMP_STEEP);
        generateFlow(V1);
        startCrossFlowTimer();
        LOG4CPLUS_TRACE(logger(), name() << ": t1 * 1000 + 20: " << t1 * 1000.0 + 20.0);
        // The next order replaces this one, so it has to wait until V1 is reached; a t1 of 0.25 s
        // sleeps 270 ms.
        sleepMs(t1 * 1000.0 + 20.0, tcr * 1000.0 + 20.0);
    } else {
        startCrossFlowTimer();
    }
    generateTargetFlow(FLOW_RAMP_GENTLE);
}

void DuofluxPumpingStatePrivate::startDeceleratingFlow()
{
    const CDuofluxParam p = machine()->parameters();
    const double Q = targetFlow();
    const double tcr = CrossFlowTimer->remainingTime() / 1000.0;
    LOG4CPLUS_TRACE(logger(), name() << ": TargetFlow: " << Q
                                     << " LastTargetFlow: " << LastTargetFlow.convertTo(ml()));
    const double s = fillLevel();
    const double V0 = measuredFlow();
    const double r = p.flowChangeRate_ml_s2(Q);
    const double a2 = -r;
    const double a1 = p.maxFlowChangeRate(ml());
    // The same equation with an end flow of 0: the syringe first speeds up to V1, then falls at r
    // for the rest of tcr. Example: V0 0, tcr 1 s, r 0.5, a1 2 give t1 = 0.5 / 2.5 = 0.2 s and V1
    // = 0.4 ml/s, which falls to 0 in 0.8 s.
    const double t1 = (0.0 - V0 - a2 * tcr) / (a1 - a2);
    const double V1 = a1 * t1 + V0;
    LOG4CPLUS_TRACE(logger(), name() << ": setDeceleratingStateFlowProfile");
    LOG4CPLUS_TRACE(logger(), name() << ": s: " << s << " V0: " << V0 << "  V1: " << V1 << "  a2: " << a2
                                     << "  a1: " << a1 << "  tcr: " << tcr << "  t1: " << t1);
    // Braking from V1 at r uses V1^2 / (2r), in the example 0.16 ml, so from a level of 1 ml the
    // syringe has to stop at 0.84 ml.
    double targetVolume = s - V1 * V1 / (2.0 * r);
    if (!std::isfinite(targetVolume))
        targetVolume = 0.0;
    LOG4CPLUS_TRACE(logger(), name() << ": TargetVolume_ml: " << targetVolume);
    const double level = fillLevel();
    if (targetVolume > level) {
        LOG4CPLUS_TRACE(logger(), name() << ": dispensePumpSwitchFillLevel_ml() " << pumpSwitchFillLevel_ml
                                         << " fillLevel: " << level
                                         << " diff: " << pumpSwitchFillLevel_ml - level);
        return;
    }
    const CValueWithUnit target(std::max(targetVolume, 0.0), ml());
    const bool plannable = std::isfinite(t1) && t1 > 0.0 && V1 > 0.0;
    // A single move at the target flow is ordered when the syringe stands still, the flow was
    // raised or no two-part ramp can be computed.
    if (!SyringePump->isPumping() || LastTargetFlow.convertTo(ml()) < Q || !plannable) {
        LOG4CPLUS_TRACE(logger(), name() << ": !SyringePump->isPumping()");
        setFlowProfile(FLOW_RAMP_STEEP, FLOW_RAMP_GENTLE_DECELERATION);
        SyringePump->setSyringeFillLevel(target, CValueWithUnit(Q, ml()));
        LastTargetFlow = CValueWithUnit(Q, ml());
        startPumpSwitchTimer();
        startCrossFlowTimer();
        return;
    }
    setFlowProfile(FLOW_RAMP_STEEP, FLOW_RAMP_STEEP);
    SyringePump->setSyringeFillLevel(target, CValueWithUnit(V1, ml()));
    LastTargetFlow = CValueWithUnit(V1, ml());
    startPumpSwitchTimer();
    startCrossFlowTimer();
    // The first order climbs steeply to V1; the sleep lets it arrive before the second order sets
    // the gentle ramp down to the same fill level.
    sleepMs(t1 * 1000.0 + 100.0, tcr * 1000.0 + 100.0);
    setFlowProfile(FLOW_RAMP_GENTLE, FLOW_RAMP_GENTLE_DECELERATION);
    SyringePump->setSyringeFillLevel(target, CValueWithUnit(Q, ml()));
    LastTargetFlow = CValueWithUnit(Q, ml());
    startPumpSwitchTimer();
}

void CDuofluxPumpingState::onPumpSwitchTimeout()
{
    d->guarded("PumpSwitchTimer", [this] {
        LOG4CPLUS_DEBUG(d->logger(), d->name() << ": d->PumpSwitchTimer.timeout()");
        if (d->machine()->parameters().overlapDuration_s() <= 0.0) {
            LOG4CPLUS_TRACE(d->logger(), d->name() << ": emit _this->pumpSwitchingStarts()");
            Q_EMIT pumpSwitchingStarts();
        }
        // A stroke that ended before its switch (the syringe ran empty while
        // this timer was late) leaves only the hand-over to do: the syringe
        // refills now, and its next stroke begins in its own phase.
        if (!d->dispensing)
            return;
        d->SyringePump->stopPumping();
        d->setDispenseState(2);
        d->startCrossFlowTimer();
    });
}

void CDuofluxPumpingState::onOverlapStartTimeout()
{
    d->guarded("OverlapStartTimer", [this] {
        LOG4CPLUS_DEBUG(d->logger(), d->name() << ": d->OverlapStartTimer.timeout()");
        LOG4CPLUS_TRACE(d->logger(), d->name() << ": emit _this->pumpSwitchingStarts()");
        Q_EMIT pumpSwitchingStarts();
    });
}

void CDuofluxPumpingState::onVolumeTimeout()
{
    d->guarded("VolumeTimer", [this] {
        LOG4CPLUS_DEBUG(d->logger(), d->name() << ": Volume timer timed out");
        // The dose is complete at this moment, so the steepest ramp keeps the extra volume small.
        // doDispensing then sees the standstill and ends the request.
        const double a = d->SyringePump->maximumFlowAcceleration();
        d->SyringePump->setFlowProfile(a, a);
        d->SyringePump->stopPumping();
    });
}

void CDuofluxPumpingState::onCrossFlowFinished()
{
    d->guarded("CrossFlowTimer", [this] {
        LOG4CPLUS_DEBUG(d->logger(), d->name() << ": onCrossFlowFinished()");
        // After a ramp down the stroke is over and the refill follows; after a ramp up, phase 1
        // lets a later re-entry go on at constant flow.
        if (d->DispenseState == 2) {
            d->dispensingState->leave();
            d->setDispenseState(0);
        } else {
            d->setDispenseState(1);
        }
    });
}

} // namespace Orx
