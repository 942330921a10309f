// The private part of the 2VI service interface, shared with the task states,
// which reach the axis and the channels through it.
#pragma once

#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface.h"
#include "orlix/driver/canopen/Pump/Vantis2XLStateMachine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Orx {

class CAnalogInChannel;
class CDigitalInChannel;
class CDigitalOutChannel;

class IVantis2XLAxisInterfacePrivate
{
public:
    explicit IVantis2XLAxisInterfacePrivate(IVantis2XLAxisInterface* owner);

    IVantis2XLAxisInterface* q_func() const { return owner; }

    void saveMotionProfileAndForceLimit();
    void restoreMotionProfileAndForceLimit();
    void pause(unsigned int milliseconds) const { taskPause(milliseconds); }
    void writeLimit(unsigned char subIndex, std::int32_t value);
    // The task code's reading of a channel that must be bound by now.
    CAnalogInChannel* forceSensorChannel() const;
    CDigitalInChannel* syringeSensorChannel() const;

    IVantis2XLAxisInterface* owner;
    // Service mode and the configured limits: written under the device lock
    // or before connect, read by client threads.
    std::atomic<bool> serviceMode{false};
    std::atomic<std::uint32_t> serviceMaxVelocity{0};
    std::atomic<double> maxForce{1.0};
    std::atomic<double> serviceMaxForce{1.0};
    std::atomic<std::int32_t> serviceMaxPosition{0};
    std::atomic<CAnalogInChannel*> forceSensor{nullptr};
    std::atomic<CDigitalInChannel*> syringeSensor{nullptr};
    std::atomic<CDigitalOutChannel*> safetyOverrideOutput{nullptr};
    std::atomic<CDigitalInChannel*> couplingSensor{nullptr};
    std::atomic<CDigitalInChannel*> limitForward{nullptr};
    std::atomic<CDigitalInChannel*> limitReverse{nullptr};
    CVantis2XLStateMachine stateMachine;
    IVantis2XLAxisInterface::TaskStateSignal taskStateChanged;
    // Written and read by the processing thread only.
    double savedForceLimit = 0.0;
    double savedAcceleration = 0.0;
    double savedDeceleration = 0.0;
    // Idle active; kept beside the machine's own flag so other threads can ask.
    std::atomic<bool> idle{false};
    // Code of the last task EMCY, for runComplexTask.
    std::atomic<int> lastTaskError{0};
    // One thread processes the machine at a time; also held while it is
    // started and stopped.
    std::recursive_mutex processing;
    std::function<void(unsigned int)> taskPause;
};

} // namespace Orx
