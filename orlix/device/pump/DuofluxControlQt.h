// The state machine of a continuous-flow pump. Client requests become events
// posted to it from any thread: initialize, pump (a flow, or a volume at a
// flow), stop. It runs on the pump's own thread, prepares the two syringes
// (initialization), runs one pumping state per syringe in parallel while
// pumping and accounts the volumes they report. The queries run on the
// caller's thread under the device-access interlock and hand out copies.
#pragma once

#include "hsmcore/StateMachine.h"
#include "orlix/device/orlix_device_export.h"

#include <memory>
#include <string>

namespace Orx {

namespace SiUnits {
class CValueWithUnit;
}

class CDuofluxParam;
class CDuofluxValve;
class IDeviceAccessInterlock;
class DuofluxControlQtPrivate;
struct stPumpConfig;
struct stPumpingRequest;

class ORLIX_DEVICE_EXPORT CDuofluxControlQt : public QtOrlix::CStateMachine
{
    Q_OBJECT
public:
    CDuofluxControlQt(const std::string name, QObject* parent = nullptr);
    // Deletes the valve adapters; the states go with the machine's children.
    ~CDuofluxControlQt() override;

    // Null selects the machine's own interlock, which locks nothing.
    void setDeviceAccessInterlock(IDeviceAccessInterlock* interlock);
    const IDeviceAccessInterlock* deviceAccessInterlock() const;

    void generateFlow(const SiUnits::CValueWithUnit& flow);
    void pumpVolume(const SiUnits::CValueWithUnit& volume, const SiUnits::CValueWithUnit& flow);
    // Refused while pumping or while a pumping request is pending
    // (CDeviceAccessException 1). Drops an initialized machine back to
    // NotInitialized.
    void setParameters(const CDuofluxParam& parameters);

    // Copies taken under the interlock.
    CDuofluxParam parameters() const;
    stPumpConfig pumpConfig(unsigned char index) const;
    stPumpingRequest pumpingRequest() const;
    SiUnits::CValueWithUnit targetFlow() const;
    SiUnits::CValueWithUnit actualFlow() const;
    SiUnits::CValueWithUnit accumulatedVolume() const;
    SiUnits::CValueWithUnit dosedVolume() const;
    // Index 0 or 1; a larger one is taken as 1.
    CDuofluxValve* valve(unsigned char index) const;

    bool isInitialized() const;
    // Initializing is active, or it has ended in success and Initialized is
    // not active yet: one of the two reads true throughout that step.
    bool isInitializing() const;
    bool isPumping() const;
    // initialize() was called and its event not yet taken by the machine.
    bool isInitializationPending() const;
    // A pumping request was posted and has neither entered Pumping nor been
    // dropped: on its way to the machine's thread, or held while the machine
    // initialises. Read it before isPumping(): a request counts as settled
    // only once Pumping is active.
    bool isPumpingRequestPending() const;

    // Any thread: events posted from now on are kept in this machine's own
    // queue and handed to the machine on its thread once it runs.
    void acceptEvents();
    // On the machine's thread: accepts events and starts the machine. Events
    // posted until it has started stay queued here: Qt's machine deletes
    // whatever is posted to it between start() and its queued start.
    void startRunning();
    // Started and not shut down since.
    bool isStartedOrRunning() const;
    // Any thread: events posted from now on are dropped, ahead of a
    // shutDown() queued to the machine's thread.
    void stopAcceptingEvents();
    // On the machine's thread: leaves every state (which ends every timer)
    // and lets the machine finish, so that its thread can end and a later
    // startRunning() begins afresh; events posted from now on are dropped.
    // While the machine starts, the shut-down waits for started().
    void shutDown();

    // Logs the failure at ERROR and posts the error event; state actions
    // route their exceptions here instead of into the event loop.
    void handleException(QObject* sender, const QString& text) override;

signals:
    // On the machine's thread: a pumping request that the pump had accepted
    // was dropped because the initialisation failed; reason says so in words.
    void pumpingRequestDropped(const QString& reason);

public slots:
    void initialize();
    void stopPumping();

private slots:
    void onInitializingEntered();
    void doInitializing();
    void onInitializingExited();
    void onPumpingEntered(QEvent* event);
    void onIdleEntered(QEvent* event);
    void onPumpFinishedDispensing(double dispensedVolume_ml, double dosedVolume_ml);
    void onStartPumpingTriggered();
    void onNotInitializedEntered(QEvent* event);

protected:
    // Keeps a pumping request that arrives while the machine initialises.
    void beginSelectTransitions(QEvent* event) override;

private:
    friend class DuofluxControlQtPrivate;
    // Any thread: queued here, then posted on the machine's thread while it
    // runs.
    void post(QEvent* event);
    // On the machine's thread: posts what waits in the queue, unless the
    // machine is still starting.
    void deliverPostedEvents();
    // On the machine's thread, from started().
    void onStarted();

    std::unique_ptr<DuofluxControlQtPrivate> d;
};

} // namespace Orx
