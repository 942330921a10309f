#include "orlix/device/pump/DuofluxControlQt.h"

#include "hsmcore/EventTransition.h"
#include "hsmcore/SignalTransitionEx.h"
#include "hsmcore/StateEx.h"
#include "hsmcore/StateWithDoActivity.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/SingleThreadedDeviceAccessInterlock.h"
#include "orlix/device/pump/DuofluxEvent.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxPumpingState.h"
#include "orlix/device/pump/DuofluxValve.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "platform/timerkit/QStringStream.h"
#include "zub/Diag.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QFinalState>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Orx {

using SiUnits::CValueWithUnit;

class DuofluxControlQtPrivate
{
public:
    explicit DuofluxControlQtPrivate(CDuofluxControlQt* machine) : q(machine) {}

    const IDeviceAccessInterlock* lock() const { return interlock; }
    static QEvent::Type shutDownEventType()
    {
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    CDuofluxPumpingState* pumpingState(int slot) const { return slot == 0 ? pumping0 : pumping1; }

    // Runs fn; an exception is logged and handed to handleException instead
    // of leaving through Qt's event loop.
    template <class Fn>
    void guarded(QObject* sender, const char* what, Fn fn)
    {
        try {
            fn();
        } catch (const std::exception& e) {
            q->handleException(sender, QString::fromLatin1(what) + ": " + QString::fromStdString(e.what()));
        } catch (...) {
            q->handleException(sender, QString::fromLatin1(what) + ": unknown exception");
        }
    }

    CDuofluxControlQt* q;
    int refillPumpIndex = 0;
    int dispensePumpIndex = 0;
    CDuofluxParam parameters;
    stPumpingRequest request;
    double accumulatedVolume_ml = 0.0;
    double dosedVolume_ml = 0.0;
    CDuofluxValve* valves[2] = {nullptr, nullptr};
    CSingleThreadedDeviceAccessInterlock ownInterlock;
    const IDeviceAccessInterlock* interlock = &ownInterlock;

    QtOrlix::CStateEx* notInitialized = nullptr;
    QtOrlix::CStateWithDoActivity* initializing = nullptr;
    QtOrlix::CStateEx* initialized = nullptr;
    QtOrlix::CStateEx* idle = nullptr;
    QtOrlix::CStateEx* pumping = nullptr;
    CDuofluxPumpingState* pumping0 = nullptr;
    CDuofluxPumpingState* pumping1 = nullptr;
    QtOrlix::CStateEx* reenterPumping = nullptr;
    // Entered on shut-down: every state is exited (their timers stop, their
    // active flags clear) and the machine finishes.
    QFinalState* shutDown = nullptr;

    // A pumping request that reached the machine while it initialised; served
    // when the initialisation ends. Machine thread only.
    std::unique_ptr<CDuofluxEvent> deferredRequest;
    std::atomic<bool> initializationPending{false};
    // Initializing ends in Initialized: set before Initializing is left,
    // cleared once Initialized is active, so that no query sees neither.
    std::atomic<bool> initializationEnding{false};
    // NotInitialized was entered because the initialisation failed: a
    // request dropped now is an error the client must learn of. Machine
    // thread only.
    bool initializationFailed = false;

    // Pumping requests are numbered as they are posted, under postedMutex, so
    // in the order of the queue; settledRequest is the highest number that
    // has entered Pumping or been dropped. A request settled later than one
    // posted before it (one that replaced a held request) settles that one
    // too. A request is pending, and counts as pumping, until it settles.
    std::atomic<std::uint64_t> postedRequest{0};
    std::atomic<std::uint64_t> settledRequest{0};

    void settleRequest(std::uint64_t number)
    {
        std::uint64_t settled = settledRequest.load();
        while (settled < number && !settledRequest.compare_exchange_weak(settled, number)) {
        }
    }
    void settleRequest(const QEvent* event)
    {
        if (const auto* request = dynamic_cast<const CDuofluxEvent*>(event))
            settleRequest(request->order());
    }

    // Drops a pumping request the pump had accepted. After a failed
    // initialisation the client learns of it (an ERROR line, and the pump's
    // error event) before the request stops counting as pumping; otherwise
    // (a stop while initialising) a warning says why.
    void dropRequest(std::uint64_t number, const char* why)
    {
        if (initializationFailed) {
            LOG4CPLUS_ERROR(q->logger(), q->objectName() << ": pumping request dropped: the "
                                                            "initialization failed");
            guarded(q, "Dropping a pumping request",
                    [this] { Q_EMIT q->pumpingRequestDropped(QStringLiteral("the initialization failed")); });
        } else {
            LOG4CPLUS_WARN(q->logger(), q->objectName() << ": pumping request dropped: " << why);
        }
        settleRequest(number);
    }

    // Set by startRunning, cleared by shutDown: whether posted events are
    // kept; changed under postedMutex. starting covers the time between
    // start() and started(), during which nothing may be posted to Qt's
    // machine; a shut-down asked for then waits for started(). Both machine
    // thread only.
    std::atomic<bool> running{false};
    bool starting = false;
    bool shutDownWhenStarted = false;

    // Every event waits here until it is posted on the machine's thread: the
    // hand-over is ordered by a lock the race detector sees, and events sent
    // while the machine starts are not lost.
    std::mutex postedMutex;
    std::deque<QEvent*> posted;
    // A delivery is queued to the machine's thread and has not run yet; under
    // postedMutex. One queued call serves every event posted meanwhile.
    bool deliveryQueued = false;
};

namespace {

const SiUnits::CUnit& millilitre()
{
    return CDuofluxParam::ml();
}

} // namespace

CDuofluxControlQt::CDuofluxControlQt(const std::string name, QObject* parent)
    : QtOrlix::CStateMachine(parent), d(new DuofluxControlQtPrivate(this))
{
    using namespace QtOrlix;
    setObjectName(QString::fromStdString(name));
    setLogger(QStringLiteral("DuoPumpLogger"));
    LOG4CPLUS_TRACE(logger(), name << ": DuoPumpLogger assigned to DuofluxControlQt");

    d->notInitialized = new CStateEx(QStringLiteral("NotInitialized"), this);
    d->notInitialized->setStateInfo(tr("Not Initialized"));
    d->notInitialized->setEntryActivity(this, SLOT(onNotInitializedEntered(QEvent*)));

    d->initializing = new CStateWithDoActivity(QStringLiteral("Initializing"), this, 100);
    d->initializing->setStateInfo(tr("Initializing"));
    d->initializing->setEntryActivity(this, SLOT(onInitializingEntered()));
    d->initializing->setDoActivity(this, SLOT(doInitializing()));
    d->initializing->setExitActivity(this, SLOT(onInitializingExited()));

    d->initialized = new CStateEx(QStringLiteral("Initialized"), this);
    d->initialized->setStateInfo(tr("Initialized"));
    d->idle = new CStateEx(QStringLiteral("Idle"), d->initialized);
    d->idle->setStateInfo(tr("Idle"));
    d->idle->setEntryActivity(this, SLOT(onIdleEntered(QEvent*)));
    d->pumping = new CStateEx(QStringLiteral("Pumping"), QState::ParallelStates, d->initialized);
    d->pumping->setStateInfo(tr("Pumping"));
    d->pumping->setEntryActivity(this, SLOT(onPumpingEntered(QEvent*)));

    d->pumping0 = new CDuofluxPumpingState(QStringLiteral("SyringePumpPumping0"), d->pumping);
    d->pumping1 = new CDuofluxPumpingState(QStringLiteral("SyringePumpPumping1"), d->pumping);
    d->pumping0->setPartnerState(d->pumping1);
    d->pumping1->setPartnerState(d->pumping0);
    connect(d->pumping0, SIGNAL(dispensingFinished(double, double)), this,
            SLOT(onPumpFinishedDispensing(double, double)));
    connect(d->pumping1, SIGNAL(dispensingFinished(double, double)), this,
            SLOT(onPumpFinishedDispensing(double, double)));

    // Re-posts the request that left Pumping, which takes it back in. The copy
    // goes ahead of whatever is still queued: all of it was given after this
    // request, and a stop or a newer flow must find Pumping, not this passing
    // state, which has no stop transition and would be left for the older
    // flow.
    d->reenterPumping = new CStateEx(QStringLiteral("ReenterPumping"), d->initialized);
    DuofluxControlQtPrivate* dp = d.get();
    connect(
        d->reenterPumping, &CStateEx::entered, this,
        [dp](QEvent* event) {
            if (auto* request = dynamic_cast<CDuofluxEvent*>(event))
                dp->q->postEvent(new CDuofluxEvent(*request), HighPriority);
            dp->pumping0->resetDosedVolume();
            dp->pumping1->resetDosedVolume();
        },
        Qt::DirectConnection);

    d->reenterPumping->addEventTransition(Duoflux::EventPump, d->pumping, QStringLiteral("ChangePumping"));
    d->idle->addEventTransition(Duoflux::EventPump, d->pumping, QStringLiteral("StartPumping"), this,
                                SLOT(onStartPumpingTriggered()));
    d->pumping->addEventTransition(Duoflux::EventStop, d->idle, QStringLiteral("StopPumping"));
    d->pumping->addActivityFinishedTransition(d->idle);
    d->pumping->addEventTransition(Duoflux::EventPump, d->reenterPumping, QStringLiteral("ChangePumping"));
    d->notInitialized->addEventTransition(Duoflux::EventInitialize, d->initializing,
                                          QStringLiteral("Initialize"));
    d->initialized->addEventTransition(Duoflux::EventInitialize, d->initializing,
                                       QStringLiteral("Reinitialize"));
    d->initializing->addEventTransition(Duoflux::EventStop, d->notInitialized,
                                        QStringLiteral("StopInitialization"));
    d->initializing->addEventTransition(Duoflux::EventInitializingFailed, d->notInitialized,
                                        QStringLiteral("InitializingFailed"));
    d->initializing->addActivityFinishedTransition(d->initialized);
    d->initialized->addEventTransition(Duoflux::EventInitializationRequired, d->notInitialized,
                                       QStringLiteral("InitializationRequired"));
    d->shutDown = new QFinalState(this);
    d->shutDown->setObjectName(QStringLiteral("ShutDown"));
    for (QtOrlix::CStateEx* state : {static_cast<QtOrlix::CStateEx*>(d->notInitialized),
                                     static_cast<QtOrlix::CStateEx*>(d->initializing), d->initialized})
        state->addEventTransition(d->shutDownEventType(), d->shutDown, QStringLiteral("ShutDown"));
    d->initialized->setInitialState(d->idle);
    setInitialState(d->notInitialized);
    connect(this, &QStateMachine::started, this, [dp] { dp->q->onStarted(); }, Qt::DirectConnection);

    d->valves[0] = new CDuofluxValve(name + "_Valve1");
    d->valves[1] = new CDuofluxValve(name + "_Valve2");
}

CDuofluxControlQt::~CDuofluxControlQt()
{
    delete d->valves[0];
    delete d->valves[1];
    std::lock_guard<std::mutex> lock(d->postedMutex);
    for (QEvent* event : d->posted)
        delete event;
}

void CDuofluxControlQt::setDeviceAccessInterlock(IDeviceAccessInterlock* interlock)
{
    d->interlock = interlock != nullptr ? interlock : &d->ownInterlock;
}

const IDeviceAccessInterlock* CDuofluxControlQt::deviceAccessInterlock() const
{
    return d->interlock;
}

void CDuofluxControlQt::acceptEvents()
{
    std::lock_guard<std::mutex> lock(d->postedMutex);
    d->running = true;
}

void CDuofluxControlQt::startRunning()
{
    acceptEvents();
    if (isRunning() || d->starting)
        return;
    d->starting = true;
    d->shutDownWhenStarted = false;
    start();
}

void CDuofluxControlQt::onStarted()
{
    d->starting = false;
    if (d->shutDownWhenStarted) {
        d->shutDownWhenStarted = false;
        postEvent(new QEvent(d->shutDownEventType()), HighPriority);
    }
    deliverPostedEvents();
}

bool CDuofluxControlQt::isStartedOrRunning() const
{
    return d->running;
}

void CDuofluxControlQt::stopAcceptingEvents()
{
    std::lock_guard<std::mutex> lock(d->postedMutex);
    d->running = false;
}

void CDuofluxControlQt::post(QEvent* event)
{
    const bool onMachineThread = QThread::currentThread() == thread();
    {
        std::unique_lock<std::mutex> lock(d->postedMutex);
        if (!d->running) {
            lock.unlock();
            LOG4CPLUS_WARN(logger(), objectName() << ": event " << event->type()
                                                  << " dropped: the machine does not run");
            delete event;
            return;
        }
        if (auto* request = dynamic_cast<CDuofluxEvent*>(event);
            request != nullptr && event->type() == Duoflux::EventPump)
            request->setOrder(++d->postedRequest);
        d->posted.push_back(event);
        // Queued under the lock: the machine's thread takes it when it shuts
        // down, so no post from another thread is still waking that thread
        // while it ends (Qt wakes a thread after its own lock, which the race
        // detector cannot see, and the waking thread may be late).
        if (!onMachineThread && !d->deliveryQueued) {
            d->deliveryQueued = true;
            QMetaObject::invokeMethod(this, [this] { deliverPostedEvents(); }, Qt::QueuedConnection);
        }
    }
    if (onMachineThread)
        deliverPostedEvents();
}

void CDuofluxControlQt::deliverPostedEvents()
{
    std::deque<QEvent*> events;
    {
        std::lock_guard<std::mutex> lock(d->postedMutex);
        d->deliveryQueued = false;
        // Kept until started(), which delivers them; also while a start is
        // on its way to this thread.
        if (d->starting || (d->running && !isRunning()))
            return;
        events.swap(d->posted);
    }
    for (QEvent* event : events) {
        if (d->running) {
            postEvent(event);
        } else {
            LOG4CPLUS_WARN(logger(), objectName() << ": event " << event->type()
                                                  << " dropped: the machine does not run");
            d->settleRequest(event);
            delete event;
        }
    }
}

void CDuofluxControlQt::initialize()
{
    d->initializationPending = true;
    post(new CDuofluxEvent(Duoflux::EventInitialize, true, Duoflux::zeroValue(), Duoflux::zeroValue()));
}

void CDuofluxControlQt::stopPumping()
{
    post(new QEvent(Duoflux::EventStop));
}

void CDuofluxControlQt::generateFlow(const CValueWithUnit& flow)
{
    post(new CDuofluxEvent(Duoflux::EventPump, true, flow, Duoflux::zeroValue()));
}

void CDuofluxControlQt::pumpVolume(const CValueWithUnit& volume, const CValueWithUnit& flow)
{
    post(new CDuofluxEvent(Duoflux::EventPump, false, flow, volume));
}

void CDuofluxControlQt::setParameters(const CDuofluxParam& parameters)
{
    CDeviceAcessGuard guard(d->lock());
    // A request on its way, or held, runs with the parameters it finds.
    if (isPumpingRequestPending() || d->pumping->isActive()) {
        const std::string text = "Setting continuous flow parameters of device " +
                                 objectName().toStdString() +
                                 " is  not permitted if pumping is active. Stop pump before you "
                                 "set parameters.";
        logThrow("CDeviceAccessException", text);
        throw CDeviceAccessException(1, text);
    }
    for (int slot = 0; slot < 2; ++slot) {
        const stPumpConfig& config = parameters.pumpConfigForIndex(slot);
        if (config.pump != d->parameters.pumpForIndex(slot))
            d->pumpingState(slot)->setSyringePump(config.pump);
        d->valves[slot]->setConfig(0, config.valveConfig[0]);
        d->valves[slot]->setConfig(1, config.valveConfig[1]);
    }
    d->parameters = parameters;
    if (d->initialized->isActive())
        post(new QEvent(Duoflux::EventInitializationRequired));
}

CDuofluxParam CDuofluxControlQt::parameters() const
{
    CDeviceAcessGuard guard(d->lock());
    return d->parameters;
}

stPumpConfig CDuofluxControlQt::pumpConfig(unsigned char index) const
{
    CDeviceAcessGuard guard(d->lock());
    return d->parameters.pumpConfigForIndex(index > 1 ? 1 : index);
}

stPumpingRequest CDuofluxControlQt::pumpingRequest() const
{
    CDeviceAcessGuard guard(d->lock());
    return d->request;
}

CDuofluxValve* CDuofluxControlQt::valve(unsigned char index) const
{
    if (index >= 2) {
        LOG4CPLUS_TRACE(Zub::Diag::diagLogger(), "Assertion failed: Index < 2");
        index = 1;
    }
    return d->valves[index];
}

CValueWithUnit CDuofluxControlQt::targetFlow() const
{
    CDeviceAcessGuard guard(d->lock());
    return d->request.flow;
}

CValueWithUnit CDuofluxControlQt::actualFlow() const
{
    CDeviceAcessGuard guard(d->lock());
    CDeviceAcessGuard nested(d->lock());
    if (d->pumping->isActive())
        return d->request.flow;
    return CValueWithUnit(0.0, d->request.flow.unit());
}

CValueWithUnit CDuofluxControlQt::accumulatedVolume() const
{
    CDeviceAcessGuard guard(d->lock());
    const double volume =
        d->accumulatedVolume_ml + d->pumping0->dispensedVolume_ml() + d->pumping1->dispensedVolume_ml();
    return CValueWithUnit(volume, millilitre()).convertToUnit(d->request.volume.unit());
}

CValueWithUnit CDuofluxControlQt::dosedVolume() const
{
    CDeviceAcessGuard guard(d->lock());
    const double volume = d->dosedVolume_ml + d->pumping0->dosedVolume_ml() + d->pumping1->dosedVolume_ml();
    return CValueWithUnit(volume, millilitre()).convertToUnit(d->request.volume.unit());
}

bool CDuofluxControlQt::isInitialized() const
{
    CDeviceAcessGuard guard(d->lock());
    return d->initialized->isActive();
}

bool CDuofluxControlQt::isInitializing() const
{
    CDeviceAcessGuard guard(d->lock());
    return d->initializing->isActive() || d->initializationEnding;
}

bool CDuofluxControlQt::isPumping() const
{
    CDeviceAcessGuard guard(d->lock());
    return d->pumping->isActive();
}

bool CDuofluxControlQt::isInitializationPending() const
{
    return d->initializationPending;
}

bool CDuofluxControlQt::isPumpingRequestPending() const
{
    return d->settledRequest.load() < d->postedRequest.load();
}

void CDuofluxControlQt::shutDown()
{
    stopAcceptingEvents();
    // Nothing posted so far reaches Pumping any more; nothing is numbered
    // from now on.
    d->settleRequest(d->postedRequest.load());
    d->deferredRequest.reset();
    d->initializationPending = false;
    d->initializationEnding = false;
    d->pumping0->stopTimers();
    d->pumping1->stopTimers();
    if (d->starting)
        d->shutDownWhenStarted = true;
    else if (isRunning())
        postEvent(new QEvent(d->shutDownEventType()), HighPriority);
    // What waits in the queue is dropped now that nothing is accepted.
    deliverPostedEvents();
}

void CDuofluxControlQt::handleException(QObject* sender, const QString& text)
{
    LOG4CPLUS_ERROR(logger(), objectName() << ": "
                                           << (sender != nullptr ? sender->objectName() : QString())
                                           << " failed: " << text);
    QtOrlix::CStateMachine::handleException(sender, text);
}

void CDuofluxControlQt::beginSelectTransitions(QEvent* event)
{
    if (event == nullptr)
        return;
    if (event->type() == Duoflux::EventInitialize) {
        // Dropped while initialising; otherwise the entry of Initializing
        // clears the flag, so that no query sees neither of the two.
        if (isStateActive(d->initializing))
            d->initializationPending = false;
    } else if (event->type() == QEvent::StateMachineSignal && isStateActive(d->initializing) &&
               static_cast<QStateMachine::SignalEvent*>(event)->sender() == d->initializing) {
        // The do-activity found the initialisation done: Initialized follows.
        d->initializationEnding = true;
    } else if (event->type() == Duoflux::EventPump) {
        auto* request = dynamic_cast<CDuofluxEvent*>(event);
        if (request != nullptr && isStateActive(d->initializing)) {
            LOG4CPLUS_DEBUG(logger(), objectName() << ": pumping request kept until the "
                                                      "initialization ends");
            d->deferredRequest.reset(new CDuofluxEvent(*request));
        } else if (isStateActive(d->notInitialized)) {
            d->dropRequest(request != nullptr ? request->order() : 0, "the pump is not initialized");
        }
    }
    QtOrlix::CStateMachine::beginSelectTransitions(event);
}

void CDuofluxControlQt::onNotInitializedEntered(QEvent* event)
{
    d->initializationFailed = event != nullptr && event->type() == Duoflux::EventInitializingFailed;
    if (d->deferredRequest) {
        const std::uint64_t number = d->deferredRequest->order();
        d->deferredRequest.reset();
        d->dropRequest(number, "the initialization did not complete");
    }
}

void CDuofluxControlQt::onInitializingEntered()
{
    d->initializationPending = false;
    d->initializationFailed = false;
    d->guarded(d->initializing, "Initializing", [this] {
        const CDuofluxParam p = parameters();
        ISyringePumpInterface* pumps[2] = {p.pumpForIndex(0), p.pumpForIndex(1)};
        if (pumps[0] == nullptr || pumps[1] == nullptr) {
            LOG4CPLUS_WARN(logger(), objectName() << ": initialization needs two syringe pumps");
            postEvent(new QEvent(Duoflux::EventInitializingFailed));
            return;
        }
        const double level0 = pumps[0]->syringeFillLevelWithUnit(millilitre()).value();
        const double level1 = pumps[1]->syringeFillLevelWithUnit(millilitre()).value();
        d->dispensePumpIndex = level0 > level1 ? 0 : 1;
        d->refillPumpIndex = 1 - d->dispensePumpIndex;
        d->pumpingState(d->dispensePumpIndex)->setStartDispensing(true);
        d->pumpingState(d->refillPumpIndex)->setStartDispensing(false);

        ISyringePumpInterface* dispensing = pumps[d->dispensePumpIndex];
        ISyringePumpInterface* refilling = pumps[d->refillPumpIndex];
        const double refillVolume = p.refillVolume(millilitre()).value() -
                                    refilling->syringeFillLevelWithUnit(millilitre()).value();
        const double refillTime = p.refillSecondsForVolume(refillVolume);
        const double dispenseDuration =
            p.realCrossFlowDuration_s() + p.safetyDuration_s() + refillTime + p.overlapDuration_s();
        const double maxLevel = CDuofluxParam::toVolumeUnit(dispensing->maximumVolume(), dispensing, millilitre());
        const double minLevel =
            std::min(maxLevel, p.minDispenseFillLevelForDuration_ml(p.maximumFlow(millilitre()), dispenseDuration));
        const double currentLevel = dispensing->syringeFillLevelWithUnit(millilitre()).value();
        const QString name = objectName();
        LOG4CPLUS_TRACE(logger(), name << ": RefillVolume_ml " << refillVolume);
        LOG4CPLUS_TRACE(logger(), name << ": RefillTime_s " << refillTime);
        LOG4CPLUS_TRACE(logger(), name << ": DispenseDuration_s " << dispenseDuration);
        LOG4CPLUS_TRACE(logger(), name << ": MaxDispenseFillLevel_ml " << maxLevel);
        LOG4CPLUS_TRACE(logger(), name << ": MinDispenseFillLevel_ml " << minLevel);
        LOG4CPLUS_TRACE(logger(), name << ": CurrentDispenseFillLevel_ml " << currentLevel);

        d->pumping0->resetHistory();
        d->pumping1->resetHistory();
        if (minLevel > currentLevel) {
            {
                CDeviceAcessGuard guard(d->lock());
                d->valves[d->dispensePumpIndex]->switchToPosition(Duoflux::ASPIRATING_POSITION);
            }
            const double a = dispensing->maximumFlowAcceleration();
            dispensing->setFlowProfile(a, a);
            dispensing->setSyringeFillLevel(CValueWithUnit(minLevel, millilitre()), p.refillFlow());
        } else {
            d->initializing->leave();
        }
    });
}

void CDuofluxControlQt::doInitializing()
{
    d->guarded(d->initializing, "Initializing", [this] {
        const CDuofluxParam p = parameters();
        ISyringePumpInterface* pumps[2] = {p.pumpForIndex(0), p.pumpForIndex(1)};
        if (pumps[0] == nullptr || pumps[1] == nullptr)
            return;
        if (pumps[0]->isPumping() || pumps[1]->isPumping())
            return;
        if (!pumps[0]->isInFaultState() && !pumps[1]->isInFaultState())
            d->initializing->leave();
        else
            postEvent(new QEvent(Duoflux::EventInitializingFailed));
    });
}

namespace {

// Both syringes back to their steepest ramps, and stopped.
void stopSyringes(DuofluxControlQtPrivate* d)
{
    CDeviceAcessGuard guard(d->lock());
    for (int slot = 0; slot < 2; ++slot) {
        ISyringePumpInterface* pump = d->parameters.pumpForIndex(slot);
        if (pump == nullptr)
            continue;
        const double a = pump->maximumFlowAcceleration();
        pump->setFlowProfile(a, a);
        pump->stopPumping();
    }
}

} // namespace

void CDuofluxControlQt::onInitializingExited()
{
    d->guarded(d->initializing, "Initializing", [this] { stopSyringes(d.get()); });
}

void CDuofluxControlQt::onIdleEntered(QEvent*)
{
    // Initialized, Idle's parent, is active by now.
    d->initializationEnding = false;
    d->guarded(d->idle, "Idle", [this] {
        stopSyringes(d.get());
        if (d->deferredRequest) {
            LOG4CPLUS_DEBUG(logger(), objectName() << ": serving the pumping request kept during "
                                                      "the initialization");
            // Ahead of whatever is still queued, all of it given after the
            // kept request: a stop must find it running, a newer flow must
            // replace it.
            postEvent(d->deferredRequest.release(), HighPriority);
        }
    });
}

void CDuofluxControlQt::onPumpingEntered(QEvent* event)
{
    if (auto* request = dynamic_cast<CDuofluxEvent*>(event)) {
        CDeviceAcessGuard guard(d->lock());
        d->dosedVolume_ml = 0.0;
        d->request = request->request();
        // Pumping is active already: the request no longer counts as pending.
        d->settleRequest(request->order());
    }
}

void CDuofluxControlQt::onPumpFinishedDispensing(double dispensedVolume_ml, double dosedVolume_ml)
{
    CDeviceAcessGuard guard(d->lock());
    d->accumulatedVolume_ml += dispensedVolume_ml;
    d->dosedVolume_ml += dosedVolume_ml;
}

void CDuofluxControlQt::onStartPumpingTriggered()
{
    d->guarded(d->pumping, "StartPumping", [this] {
        CDeviceAcessGuard guard(d->lock());
        d->pumping0->resetDosedVolume();
        d->pumping1->resetDosedVolume();
    });
}

} // namespace Orx
