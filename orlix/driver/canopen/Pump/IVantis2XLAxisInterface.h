// The service side of the 2VI pump axis, shared by the real and the
// simulated axis: force, syringe and coupling sensors, limit switches and the
// safety-override output (six channels bound at connect), the drive's force
// limit, a service mode with wider travel, and five complex tasks that run
// as a state machine.
//
// The task machine has no thread and no timer. It advances only when a
// client processes it, in the client's own thread:
//   - processComplexTask() runs one pass (queued transitions, then one step
//     of the active task) and returns;
//   - runComplexTask(task) starts a task and processes it in the calling
//     thread until it has ended, pausing one processing interval between
//     passes.
// Starting and stopping (startComplexTask, stopComplexTask, and every stop of
// the axis) only queue a trigger and may come from any thread; the trigger
// takes effect at the next pass. One thread processes at a time. Processing
// takes the device-access lock inside the task code, never the other way
// round, so do not process while holding the device lock of another thread's
// device.
#pragma once

#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>
#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Orx {

class IAxisInterface;
class IDeviceInterface;
class IObjectDictionaryInterface;
class IVantis2XLAxisInterfacePrivate;

class ORLIX_CANOPEN_EXPORT IVantis2XLAxisInterface
{
public:
    enum eComplexTask
    {
        ResetCoupling = 0,
        MoveToMountPosition = 1,
        PullSyringe = 2,
        FindZero = 3,
        InitEncoder = 4,
    };

    // EMCY codes of the tasks.
    static const int TaskExceptionError = 0x6140;
    static const int CouplingSensorActiveError = 0x6141;
    static const int ConditionNotMetError = 0x6142;

    // Pause between two passes of runComplexTask.
    static const unsigned int ProcessingIntervalMs = 10;

    typedef boost::signals2::signal<void(bool running, IDeviceInterface* device)> TaskStateSignal;

    IVantis2XLAxisInterface();
    virtual ~IVantis2XLAxisInterface();

    IVantis2XLAxisInterface(const IVantis2XLAxisInterface&) = delete;
    IVantis2XLAxisInterface& operator=(const IVantis2XLAxisInterface&) = delete;

    // The axis class's own behaviour, without the service-mode rules and the
    // stop of a running task.
    virtual double axisMaxPosition() = 0;
    virtual double axisMaxVelocity() = 0;
    virtual void axisStopMove() = 0;
    virtual void axisStopQuickly() = 0;

    virtual void resetAbsoluteEncoderPosition() = 0;
    virtual void resetAbsoluteEncoderError() = 0;

    IAxisInterface* axisInterface() const;
    IDeviceInterface* device() const;

    // The four service keys of the device's entry.
    void setProperties(const boost::property_tree::ptree& properties);
    // The six channels, the safety override off, the task machine started.
    void connectInterface();
    // Stops the task machine; a running task's states are exited.
    void disconnectInterface();
    void bindChannels();

    double currentMaxPosition();
    double currentMaxVelocity();
    void enableServiceMode(bool enable);
    bool isServiceModeEnabled() const;
    // Service maximum force in service mode, else the maximum force (kN).
    double forceLimit() const;
    void writeForceLimit(double kN);
    double readForceLimit();
    bool isCouplingSensorActive() const;
    bool isLimitSwitchActive(bool forward) const;
    void enableSafetyOverride(bool on);
    void moveToLimitWithServiceVelocity();

    // Queue a task start or a stop; any thread.
    void startComplexTask(unsigned int task);
    void stopComplexTask();
    // True while the task machine is not idle, also before it is started.
    bool isComplexTaskRunning() const;
    // One pass of the task machine in the calling thread.
    void processComplexTask();
    // Starts the task and processes it in the calling thread until it has
    // ended. Returns the code of the last task EMCY emitted meanwhile, 0 when
    // none. A task number above 4 throws COutOfRangeException; a running
    // task or a machine not yet started (not connected) throws
    // CDeviceAccessException 517.
    int runComplexTask(unsigned int task);

    static std::string complexTaskErrorText(int code);
    TaskStateSignal& complexTaskStateChanged();

protected:
    // Builds the states; the axis constructors call it last.
    void initStateMachine();
    // The pause of the task code (200 and 500 ms); tests step it.
    void setTaskPause(std::function<void(unsigned int)> pause);

private:
    IObjectDictionaryInterface* objectDictionary() const;

    std::unique_ptr<IVantis2XLAxisInterfacePrivate> d;
    friend class IVantis2XLAxisInterfacePrivate;
};

} // namespace Orx

// The task-state signal is compiled once, in this library
// (IVantis2XLAxisSignal.cpp).
extern template class boost::signals2::signal<void(bool, Orx::IDeviceInterface*)>;
