#include "orlix/device/pump/DuofluxPump.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/Environment.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/EmergencyEvent.h"
#include "orlix/device/pump/DuofluxControlQt.h"
#include "orlix/device/pump/DuofluxEvent.h"
#include "orlix/device/pump/DuofluxParam.h"
#include "orlix/device/pump/DuofluxValve.h"
#include "orlix/device/pump/IPumpInterface_p.h"
#include "orlix/device/pump/ISyringePumpInterface.h"
#include "orlix/device/pump/PumpSiUnits.h"
#include "orlix/device/valve/IValve.h"
#include "zub/Mutex.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <climits>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Orx {

using SiUnits::CValueWithUnit;

CNameServer<CDuofluxPump*> CDuofluxPump::NameServer;

namespace {

// A call queued to the machine's thread.
class CQueuedCall : public QEvent
{
public:
    explicit CQueuedCall(std::function<void()> call) : QEvent(eventType()), m_call(std::move(call)) {}
    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void run() { m_call(); }

private:
    std::function<void()> m_call;
};

// Lives on the machine's thread and runs the calls queued to it. Qt hands a
// posted event over under its own lock, which the race detector cannot see:
// the posting lock, held by the poster while it posts, is taken here before
// the event is read, so that the call and everything written before it are
// seen ordered before it runs.
class CMachineThreadContext : public QObject
{
public:
    explicit CMachineThreadContext(std::mutex& postMutex) : m_postMutex(postMutex) {}

    bool event(QEvent* event) override
    {
        { std::lock_guard<std::mutex> posted(m_postMutex); }
        if (event->type() != CQueuedCall::eventType())
            return QObject::event(event);
        static_cast<CQueuedCall*>(event)->run();
        return true;
    }

private:
    std::mutex& m_postMutex;
};

} // namespace

class CDuofluxPumpPrivate : public IPumpInterfacePrivate
{
public:
    explicit CDuofluxPumpPrivate(IPumpInterface* owner) : IPumpInterfacePrivate(owner) {}

    CPumpSiUnits units;
    QPointer<CDuofluxControlQt> machine;
    QThread* thread = nullptr;
    // Lives on the machine's thread: calls queued to it run there, and it
    // outlives the machine, so it also carries the machine's deletion there,
    // where its timers must end.
    CMachineThreadContext* threadContext = nullptr;
    mutable Zub::CMutex mutex;
    // Set from the machine's thread once it runs with its event dispatcher,
    // and once it has left its event loop for good.
    std::mutex startedMutex;
    std::condition_variable startedChanged;
    bool threadStarted = false;
    bool threadFinished = true;
    // Held while another thread queues a call to the machine's thread.
    std::mutex postMutex;

    // Starts the thread and waits until it runs: everything the thread set up
    // (its event dispatcher among it) is then ordered before what the caller
    // posts to it.
    void startThread()
    {
        {
            std::lock_guard<std::mutex> lock(startedMutex);
            threadStarted = false;
            threadFinished = false;
        }
        thread->start(QThread::InheritPriority);
        std::unique_lock<std::mutex> lock(startedMutex);
        startedChanged.wait(lock, [this] { return threadStarted; });
    }

    // On the machine's thread, as it leaves its event loop and before it
    // closes its wake-up channel: drops the calls still queued there and says
    // so under standard locks. Qt orders its posted-event list, the wake-up
    // of a thread and the thread's end by locks the race detector cannot see
    // (and wakes a thread after its lock): these order every post to the
    // thread before its end, and its end before the owner deletes it.
    void onThreadFinished()
    {
        {
            // The dropped calls were built by their posters: under the
            // posting lock, their deletion here is ordered after that. It is
            // released before the end is told: the owner may then delete it.
            std::lock_guard<std::mutex> posting(postMutex);
            QCoreApplication::removePostedEvents(nullptr, 0);
        }
        std::lock_guard<std::mutex> lock(startedMutex);
        threadFinished = true;
        startedChanged.notify_all();
    }

    // Waits for the thread to end (at most ms when given); whether it did.
    bool waitForThreadEnd(unsigned long ms = ULONG_MAX)
    {
        if (!thread->wait(ms))
            return false;
        std::unique_lock<std::mutex> lock(startedMutex);
        startedChanged.wait(lock, [this] { return threadFinished; });
        return true;
    }

    // Runs job on the machine's thread, queued behind what was queued there
    // before (Qt keeps the order of events posted to one object).
    void runOnMachineThread(std::function<void()> job)
    {
        std::lock_guard<std::mutex> posting(postMutex);
        QCoreApplication::postEvent(threadContext, new CQueuedCall(std::move(job)));
    }
};

namespace {

// Ends the machine's thread within this time on a disconnect.
constexpr unsigned long kDisconnectWait_ms = 200;

std::string numberText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

[[noreturn]] void throwDeviceAccess(int code, const std::string& text)
{
    logThrow("Orx::CDeviceAccessException", text);
    throw CDeviceAccessException(code, text);
}

void parseValve(const boost::property_tree::ptree& pumpElement, const char* key, stValveConfig& config)
{
    const auto valveElement = pumpElement.get_child_optional(key);
    if (!valveElement)
        return;
    const std::string name = valveElement->get<std::string>("<xmlattr>.Device");
    config.valve = IValve::NameServer.lookup(name);
    config.positionIndices[Duoflux::ASPIRATING_POSITION] =
        valveElement->get<int>("<xmlattr>.AspiratingPos", config.positionIndices[Duoflux::ASPIRATING_POSITION]);
    config.positionIndices[Duoflux::DISPENSING_POSITION] =
        valveElement->get<int>("<xmlattr>.DispensingPos", config.positionIndices[Duoflux::DISPENSING_POSITION]);
    config.positionIndices[Duoflux::CLOSED_POSITION] =
        valveElement->get<int>("<xmlattr>.ClosedPos", config.positionIndices[Duoflux::CLOSED_POSITION]);
}

// A pumping request the pump had accepted was dropped on the machine's
// thread, after the call returned: the client learns of it from the
// environment's event queue, as of a device fault. The data word is the
// device error the syringe pumps report, if any; the event is an error
// either way.
void signalDroppedRequest(CDuofluxPump& pump, const QString& reason)
{
    std::uint32_t deviceError = 0;
    try {
        deviceError = pump.readLastDevErr();
    } catch (...) {
        // The event goes out without the syringe pumps' error.
    }
    auto dropped = std::make_shared<CEmergencyEvent>(&pump, deviceError,
                                                     "Continuous flow pump " + pump.getName() +
                                                         " dropped its pumping request: " +
                                                         reason.toStdString() + ".");
    dropped->setLevel(CEvent::SEVERITY_ERROR);
    std::shared_ptr<CEvent> event = std::move(dropped);
    CEnvironment::getInstance()->signalEvent(event);
}

void parsePumpProperties(const boost::property_tree::ptree& tree, const std::string& key,
                         CDuofluxParam& parameters, int index, const INamedObject* sender)
{
    const boost::property_tree::ptree element = tree.get_child(key);
    const std::string name = element.get<std::string>("<xmlattr>.Device");
    IPumpInterface* pump = IPumpInterface::NameServer.lookup(name);
    auto* syringePump = dynamic_cast<ISyringePumpInterface*>(pump);
    if (syringePump == nullptr) {
        const CConfigurationException error(sender, "Pump " + name + " is not a syringe pump");
        logThrow("CConfigurationException", error.what());
        throw error;
    }
    parameters.setPump(static_cast<unsigned char>(index), syringePump);
    stPumpConfig& config = parameters.pumpConfigForIndex(index);
    parseValve(element, "Valve1", config.valveConfig[0]);
    parseValve(element, "Valve2", config.valveConfig[1]);
}

} // namespace

CDuofluxPump::CDuofluxPump(const std::string& name)
    : QObject(nullptr),
      IPumpInterface(name, new CDuofluxPumpPrivate(this)),
      IDeviceInterface(name),
      CNameServerRegistrator<CDuofluxPump*, CNameServer<CDuofluxPump*>>(NameServer, name, this)
{
    CDuofluxPumpPrivate* d = d_func();
    d->machine = new CDuofluxControlQt(name + "_StateMachine", nullptr);
    d->machine->setDeviceAccessInterlock(this);
    d->thread = new QThread;
    d->machine->moveToThread(d->thread);
    d->threadContext = new CMachineThreadContext(d->postMutex);
    d->threadContext->moveToThread(d->thread);
    connect(
        d->thread, &QThread::started, d->thread,
        [d] {
            std::lock_guard<std::mutex> lock(d->startedMutex);
            d->threadStarted = true;
            d->startedChanged.notify_all();
        },
        Qt::DirectConnection);
    connect(d->thread, &QThread::finished, d->thread, [d] { d->onThreadFinished(); }, Qt::DirectConnection);
    // The machine emits on its own thread, which this object (living in a
    // thread without its event loop, as a rule) may not serve: re-emit at
    // once.
    connect(d->machine.data(), &QtOrlix::CStateMachine::stateChangedInfo, this,
            &CDuofluxPump::stateChangedInfo, Qt::DirectConnection);
    connect(
        d->machine.data(), &CDuofluxControlQt::pumpingRequestDropped, this,
        [this](const QString& reason) { signalDroppedRequest(*this, reason); }, Qt::DirectConnection);
}

// The machine and its timers end on the machine's thread, which runs once
// more for that when it was stopped or never started.
CDuofluxPump::~CDuofluxPump()
{
    CDuofluxPumpPrivate* d = d_func();
    CDuofluxControlQt* machine = d->machine.data();
    QThread* thread = d->thread;
    if (machine != nullptr && QThread::currentThread() != thread) {
        // A thread still ending an earlier shut-down ends first.
        if (thread->isRunning() && !machine->isStartedOrRunning())
            d->waitForThreadEnd();
        if (!thread->isRunning())
            d->startThread();
        machine->stopAcceptingEvents();
        d->runOnMachineThread([machine, thread] {
            machine->shutDown();
            delete machine;
            thread->quit();
        });
        d->waitForThreadEnd();
    } else if (machine == nullptr) {
        d->waitForThreadEnd();
    }
    delete d->threadContext;
    delete thread;
    delete d->machine.data();
}

CDuofluxPumpPrivate* CDuofluxPump::d_func()
{
    return static_cast<CDuofluxPumpPrivate*>(IPumpInterface::d_func());
}

const CDuofluxPumpPrivate* CDuofluxPump::d_func() const
{
    return static_cast<const CDuofluxPumpPrivate*>(IPumpInterface::d_func());
}

void CDuofluxPump::startStateMachine()
{
    CDuofluxPumpPrivate* d = d_func();
    if (d->machine->isStartedOrRunning())
        return;
    // A thread that still runs is ending a shut-down that was queued before:
    // let it end, so that the new start is not lost with it.
    if (d->thread->isRunning() && QThread::currentThread() != d->thread)
        d->waitForThreadEnd();
    d->machine->acceptEvents();
    if (!d->thread->isRunning())
        d->startThread();
    CDuofluxControlQt* machine = d->machine.data();
    // Events posted from now on wait in the machine's queue until it has
    // started on its thread.
    if (QThread::currentThread() == d->thread)
        machine->startRunning();
    else
        d->runOnMachineThread([machine] { machine->startRunning(); });
}

// Stops the machine on its own thread and only then lets the thread end, so
// that the stop is processed before the event loop quits.
void CDuofluxPump::stopMachineThread(bool waitForEnd)
{
    CDuofluxPumpPrivate* d = d_func();
    CDuofluxControlQt* machine = d->machine.data();
    QThread* thread = d->thread;
    if (machine == nullptr || !thread->isRunning())
        return;
    // A shut-down is already on its way: queue no second one, which a
    // restarted thread would find.
    if (!machine->isStartedOrRunning() && QThread::currentThread() != thread) {
        d->waitForThreadEnd(waitForEnd ? ULONG_MAX : kDisconnectWait_ms);
        return;
    }
    // The machine's exits are processed before the loop ends: the quit is
    // queued behind them.
    QObject* context = d->threadContext;
    auto shutDown = [machine, context, thread] {
        machine->shutDown();
        QMetaObject::invokeMethod(context, [thread] { thread->quit(); }, Qt::QueuedConnection);
    };
    if (QThread::currentThread() == thread) {
        shutDown();
        return;
    }
    machine->stopAcceptingEvents();
    d->runOnMachineThread(shutDown);
    if (!d->waitForThreadEnd(waitForEnd ? ULONG_MAX : kDisconnectWait_ms)) {
        LOG4CPLUS_WARN(deviceLogger(), getName() << ": the state machine thread did not end within "
                                                 << kDisconnectWait_ms << " ms");
    }
}

void CDuofluxPump::checkReadyForRequest() const
{
    CDuofluxControlQt* machine = d_func()->machine.data();
    const CDuofluxParam parameters = machine->parameters();
    for (int slot = 0; slot < 2; ++slot) {
        if (parameters.pumpForIndex(slot) == nullptr)
            throwDeviceAccess(1, "Continuous flow pump " + getName() + " has no syringe pump " +
                                     std::to_string(slot + 1) + ".");
    }
    if (!machine->isInitialized() && !machine->isInitializing() &&
        !machine->isInitializationPending())
        throwDeviceAccess(1, "Continuous flow pump " + getName() +
                                 " is not initialized. Initialize it before pumping.");
}

IPumpContainerInterface* CDuofluxPump::container()
{
    return nullptr;
}

IDeviceInterface* CDuofluxPump::device()
{
    return this;
}

void CDuofluxPump::setFlowProfile(double, double)
{
    throwLogged<std::runtime_error>("std::runtime_error",
                                    "Setting flow profile is not supported for continuous flow pump " +
                                        getName());
}

// Range errors, as every pump reports a flow or volume beyond its range: the
// C API answers them with its range code.
void CDuofluxPump::pumpVolume(double volume, double flow)
{
    const double maximum = maximumFlow();
    const double minimum = minimumFlow();
    if (flow < minimum || flow > maximum)
        throwLogged<std::range_error>("std::range_error",
                                      "Flow value " + numberText(flow) + " for syringe pump " + getName() +
                                          " out of range [" + numberText(minimum) + " - " +
                                          numberText(maximum) + "]");
    if (volume <= 0.0)
        throwLogged<std::range_error>("std::range_error", "Invalid volume value " + numberText(volume) +
                                                              " for syringe pump " + getName());
    checkReadyForRequest();
    d_func()->machine->pumpVolume(CValueWithUnit(volume, volumeUnit()), CValueWithUnit(flow, flowUnit()));
}

void CDuofluxPump::generateFlow(double flow)
{
    const double maximum = maximumFlow();
    if (flow < 0.0 || flow > maximum)
        throwLogged<std::range_error>("std::range_error",
                                      "Flow value " + numberText(flow) + " for syringe pump " + getName() +
                                          " out of range [0 - " + numberText(maximum) + "]");
    if (flow == 0.0) {
        stopPumping();
        return;
    }
    checkReadyForRequest();
    d_func()->machine->generateFlow(CValueWithUnit(flow, flowUnit()));
}

void CDuofluxPump::changeFlow(double flow)
{
    generateFlow(flow);
}

void CDuofluxPump::stopPumping()
{
    d_func()->machine->stopPumping();
}

void CDuofluxPump::stopPumpingQuickly()
{
    stopPumping();
    for (int slot = 0; slot < 2; ++slot) {
        if (ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot)))
            pump->stopPumpingQuickly();
    }
}

double CDuofluxPump::actualFlow(eActualFlowMode mode)
{
    if (mode == FLOW_TARGET) {
        CDeviceAcessGuard guard(this);
        return d_func()->machine->actualFlow().convertTo(flowUnit());
    }
    return summedPumpsFlow();
}

double CDuofluxPump::targetFlow()
{
    CDeviceAcessGuard guard(this);
    return d_func()->machine->targetFlow().convertTo(flowUnit());
}

double CDuofluxPump::dosedVolume()
{
    CDeviceAcessGuard guard(this);
    return d_func()->machine->dosedVolume().convertTo(volumeUnit());
}

// A request the pump has accepted counts from the call on, also while the
// machine holds it during its initialisation, until it has run or been
// dropped: a client that polls must not take it for a dose already ended.
// The pending flag first: the machine settles a request only once Pumping
// is active.
bool CDuofluxPump::isPumping()
{
    return std::as_const(*this).isPumping();
}

bool CDuofluxPump::isPumping() const
{
    const CDuofluxControlQt* machine = d_func()->machine.data();
    return machine->isPumpingRequestPending() || machine->isPumping();
}

double CDuofluxPump::maximumFlow()
{
    return d_func()->machine->parameters().maximumFlow(flowUnit());
}

double CDuofluxPump::maximumFlowAcceleration()
{
    return d_func()->machine->parameters().maximumFlowAcceleration(siUnits()->flowAccelerationUnit());
}

double CDuofluxPump::minimumFlowAcceleration()
{
    return d_func()->machine->parameters().minimumFlowAcceleration(siUnits()->flowAccelerationUnit());
}

double CDuofluxPump::minimumFlow()
{
    return d_func()->machine->parameters().minimumFlow(flowUnit());
}

double CDuofluxPump::maximumVolume()
{
    return std::numeric_limits<double>::max();
}

double CDuofluxPump::accumulatedVolume()
{
    CDeviceAcessGuard guard(this);
    return d_func()->machine->accumulatedVolume().convertTo(volumeUnit());
}

CPumpSiUnits* CDuofluxPump::siUnits()
{
    return &d_func()->units;
}

bool CDuofluxPump::isEnabled()
{
    ISyringePumpInterface* first = syringePump(FIRST_PUMP);
    ISyringePumpInterface* second = syringePump(SECOND_PUMP);
    if (first == nullptr || second == nullptr)
        return false;
    return first->isEnabled() && second->isEnabled();
}

bool CDuofluxPump::isInFaultState()
{
    for (int slot = 0; slot < 2; ++slot) {
        ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot));
        if (pump != nullptr && pump->isInFaultState())
            return true;
    }
    return false;
}

void CDuofluxPump::clearFault()
{
    for (int slot = 0; slot < 2; ++slot) {
        if (ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot)))
            pump->clearFault();
    }
}

void CDuofluxPump::enable()
{
    for (int slot = 0; slot < 2; ++slot) {
        if (ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot)))
            pump->enable();
    }
}

void CDuofluxPump::disable()
{
    for (int slot = 0; slot < 2; ++slot) {
        if (ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot)))
            pump->disable();
    }
}

void CDuofluxPump::lockDeviceAccess() const
{
    d_func()->mutex.lock();
}

void CDuofluxPump::unlockDeviceAccess() const
{
    d_func()->mutex.unlock();
}

void CDuofluxPump::setProperties(const boost::property_tree::ptree& properties)
{
    IDeviceInterface::setProperties(properties);
    CDuofluxParam parameters = d_func()->machine->parameters();
    parsePumpProperties(properties, "Pump1", parameters, 0, this);
    parsePumpProperties(properties, "Pump2", parameters, 1, this);
    d_func()->machine->setParameters(parameters);
}

void CDuofluxPump::connectToDevice()
{
    for (int slot = 0; slot < 2; ++slot) {
        if (ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot)))
            pump->device()->connectToDevice();
    }
    startStateMachine();
}

void CDuofluxPump::disconnectFromDevice()
{
    stopMachineThread(false);
}

std::uint32_t CDuofluxPump::readLastDevErr()
{
    for (int slot = 0; slot < 2; ++slot) {
        if (ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot))) {
            const std::uint32_t error = pump->device()->readLastDevErr();
            if (error != 0)
                return error;
        }
    }
    return 0;
}

std::string CDuofluxPump::getDevErrMsg(std::uint32_t code) const
{
    ISyringePumpInterface* first = syringePump(FIRST_PUMP);
    if (first == nullptr || first->device() == nullptr)
        return "unknown error";
    return first->device()->getDevErrMsg(code);
}

IObjectDictionaryInterface* CDuofluxPump::getObjectDictionaryInterface()
{
    return nullptr;
}

std::shared_ptr<IBus> CDuofluxPump::getBus() const
{
    ISyringePumpInterface* first = syringePump(FIRST_PUMP);
    if (first == nullptr || first->device() == nullptr)
        return nullptr;
    return first->device()->getBus();
}

void CDuofluxPump::setDeviceProperty(int id, double value)
{
    CDuofluxParam parameters = d_func()->machine->parameters();
    switch (static_cast<unsigned int>(id)) {
    case 0:
        parameters.setCrossFlowDuration_s(value);
        break;
    case 1:
        parameters.setOverlapDuration_s(value);
        break;
    case 2:
    case 3:
        throwDeviceAccess(522, "Device property " + std::to_string(id) +
                                   " is a read-only property of device " + getName());
    case 4:
        parameters.setRefillFlow(CValueWithUnit(value, flowUnit()));
        break;
    case 5:
        break;
    default:
        throwDeviceAccess(95, "Unknown property " + std::to_string(id) + " of device " + getName());
    }
    d_func()->machine->setParameters(parameters);
}

double CDuofluxPump::deviceProperty(int id) const
{
    const CDuofluxParam parameters = d_func()->machine->parameters();
    const SiUnits::CUnit& flow = d_func()->units.flowUnit();
    switch (static_cast<unsigned int>(id)) {
    case 0:
        return parameters.realCrossFlowDuration_s();
    case 1:
        return parameters.overlapDuration_s();
    case 2:
        return parameters.minimumSyringePumpFlow(flow);
    case 3:
        return parameters.maximumSyringePumpFlow(flow);
    case 4:
        return parameters.refillFlow().convertTo(flow);
    case 5:
        return 0.0;
    default:
        throwDeviceAccess(95, "Unknown property " + std::to_string(id) + " of device " + getName());
    }
}

void CDuofluxPump::initialize()
{
    const CDuofluxParam parameters = d_func()->machine->parameters();
    for (int slot = 0; slot < 2; ++slot) {
        if (parameters.pumpForIndex(slot) == nullptr)
            throwDeviceAccess(1, "Continuous flow pump " + getName() + " has no syringe pump " +
                                     std::to_string(slot + 1) + ".");
    }
    startStateMachine();
    d_func()->machine->initialize();
}

bool CDuofluxPump::isInitialized() const
{
    return d_func()->machine->isInitialized();
}

bool CDuofluxPump::isInitializing() const
{
    // A request still queued for the machine's thread counts: a caller that
    // polls right after initialize() must see it under way, not undone. The
    // flag first: the machine clears it only once Initializing is active.
    const CDuofluxControlQt* machine = d_func()->machine.data();
    return machine->isInitializationPending() || machine->isInitializing();
}

CDuofluxParam CDuofluxPump::duofluxParameters() const
{
    return d_func()->machine->parameters();
}

void CDuofluxPump::setDuofluxParameters(const CDuofluxParam& parameters)
{
    d_func()->machine->setParameters(parameters);
}

ISyringePumpInterface* CDuofluxPump::syringePump(ePumpId id) const
{
    return d_func()->machine->pumpConfig(static_cast<unsigned char>(id > 1 ? 1 : id)).pump;
}

CDuofluxValve* CDuofluxPump::duofluxValve(ePumpId id) const
{
    return d_func()->machine->valve(static_cast<unsigned char>(id > 1 ? 1 : id));
}

double CDuofluxPump::summedPumpsFlow()
{
    CDeviceAcessGuard guard(this);
    double sum = 0.0;
    for (int slot = 0; slot < 2; ++slot) {
        ISyringePumpInterface* pump = syringePump(static_cast<ePumpId>(slot));
        if (pump == nullptr)
            continue;
        const double flow = pump->actualFlow(FLOW_MEASURED);
        if (flow > 0.0)
            sum += CValueWithUnit(flow, pump->siUnits()->flowUnit()).convertTo(flowUnit());
    }
    return sum;
}

} // namespace Orx

namespace Orx {

CDuofluxControlQt* CDuofluxPump::controlMachine() const
{
    return d_func()->machine.data();
}

} // namespace Orx
