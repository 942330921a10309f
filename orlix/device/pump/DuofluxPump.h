// A pump that delivers an uninterrupted flow from two syringe pumps: while
// one dispenses, the other refills, and at the end of each stroke the two
// hand the flow over with overlapping ramps. Clients see an ordinary pump
// and device. The pump only checks and converts requests; its control
// machine runs them on a thread of its own, so every pumping call returns at
// once, and the queries read the machine under this pump's recursive
// device-access lock.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/pump/IPumpInterface.h"

#include <QObject>
#include <QString>

namespace Orx {

class CDuofluxControlQt;
class CDuofluxParam;
class CDuofluxPumpPrivate;
class CDuofluxValve;
class ISyringePumpInterface;

class ORLIX_DEVICE_EXPORT CDuofluxPump
    : public QObject,
      public IPumpInterface,
      public IDeviceInterface,
      public CNameServerRegistrator<CDuofluxPump*, CNameServer<CDuofluxPump*>>
{
    Q_OBJECT
public:
    enum ePumpId
    {
        FIRST_PUMP = 0,
        SECOND_PUMP = 1,
    };

    static CNameServer<CDuofluxPump*> NameServer;

    explicit CDuofluxPump(const std::string& name);
    // Stops a running machine and waits for its thread to end.
    ~CDuofluxPump() override;

    // Pump operations.
    IPumpContainerInterface* container() override;
    IDeviceInterface* device() override;
    void setFlowProfile(double acceleration, double deceleration) override;
    // A flow outside the pump's range, or a volume of 0 or less, throws
    // std::range_error before anything is ordered.
    void pumpVolume(double volume, double flow) override;
    void generateFlow(double flow) override;
    void stopPumping() override;
    void stopPumpingQuickly() override;
    double actualFlow(eActualFlowMode mode) override;
    double targetFlow() override;
    double dosedVolume() override;
    bool isPumping() override;
    double maximumFlow() override;
    double maximumFlowAcceleration() override;
    double minimumFlowAcceleration() override;
    double minimumFlow() override;
    double maximumVolume() override;
    double accumulatedVolume() override;
    void changeFlow(double flow) override;
    CPumpSiUnits* siUnits() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    void clearFault() override;
    void enable() override;
    void disable() override;

    // Device operations.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // "Pump1" and "Pump2" with their "Valve1"/"Valve2" elements.
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Connects the syringe pumps' devices, then starts the machine.
    void connectToDevice() override;
    // Stops the machine and lets its thread end (waiting at most 200 ms).
    void disconnectFromDevice() override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    std::shared_ptr<IBus> getBus() const override;
    // 0 cross-flow duration (s), 1 overlap duration (s), 2 minimum and 3
    // maximum syringe-pump flow (read-only), 4 refill flow, 5 reserved.
    void setDeviceProperty(int id, double value) override;
    double deviceProperty(int id) const override;

    // Starts the machine when it does not run and has it initialise. A
    // pumping request given before the initialisation has ended is held and
    // runs after it; when the initialisation fails, the request is dropped
    // and this pump puts an error event (a CEmergencyEvent) on the
    // environment's queue.
    void initialize();
    bool isInitialized() const;
    bool isInitializing() const;
    // True from a pumping request on, also while it is held during the
    // initialisation, until it has run or been dropped.
    bool isPumping() const;
    CDuofluxParam duofluxParameters() const;
    void setDuofluxParameters(const CDuofluxParam& parameters);
    ISyringePumpInterface* syringePump(ePumpId id) const;
    CDuofluxValve* duofluxValve(ePumpId id) const;
    // The measured flows of both syringes, aspirating ones counting 0.
    double summedPumpsFlow();
    // The control machine, owned by the pump; it lives on the pump's thread.
    CDuofluxControlQt* controlMachine() const;

    using IPumpInterface::generateFlow;

signals:
    void stateChangedInfo(const QString& StateInfo);

private:
    void startStateMachine();
    // Throws when a request cannot be served: a slot without syringe pump, or
    // no initialisation done or started.
    void checkReadyForRequest() const;
    void stopMachineThread(bool waitForEnd);
    CDuofluxPumpPrivate* d_func();
    const CDuofluxPumpPrivate* d_func() const;
};

} // namespace Orx
