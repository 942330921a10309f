// The simulated motor axis. It runs no thread for its motion: a move records
// where it starts, where it goes, at which signed velocity and when; the
// position, velocity and standing state are computed from the elapsed
// whole-second wall-clock time whenever they are asked for. Homing is a
// 2000 ms wait; every axis carries simulated digital and analog I/O.
//
// Derived classes (the simulated pump axes) pass their own private part,
// derived from CSimAxisPrivate, and may call the base moves, stops,
// connectToDevice, setProperties and getDevErrMsg after checks of their own.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/core/IDeviceIoInterface.h"
#include "orlix/device/axis/IAxisInterface.h"
#include "orlix/driver/sim/orlix_sim_export.h"

#include <memory>
#include <string>

namespace Orx {

class CEvent;
class CSimBus;
class CSimAxisPrivate;

class ORLIX_SIM_EXPORT CSimAxis : public IAxisInterface,
                                  public IDeviceInterface,
                                  public IDeviceIoInterface
{
public:
    // With a null d the axis makes its own private part; either way it owns it.
    explicit CSimAxis(const std::string& name, CSimAxisPrivate* d = nullptr);
    ~CSimAxis() override;

    // --- axis -----------------------------------------------------------
    // The position, truncated toward zero, saturated to the 32-bit range.
    int readDevicePositionCounter() override;
    double revolutionsPerMeter() override;
    IDeviceInterface* device() override;
    void clearFault() override;
    // Enable state only: moves run in every state.
    void enable() override;
    void disable() override;
    void setMotionProfile(double acceleration, double deceleration) override;
    void setMotionParameter(eMotionParameter parameter, double value) override;
    void startMotion(eMotionMode mode) override;
    // Ignores the travel range.
    void moveToPos(double position, double velocity) override;
    void moveDistance(double distance, double velocity) override;
    void moveToLimit(double velocity) override;
    void moveWithVelocity(double velocity) override;
    void stopMove() override;
    double actualVelocity() override;
    bool isEnabled() override;
    bool isInFaultState() override;
    bool isStopped() override;
    bool isTargetPosReached() override;
    void restorePositionCounter(int value) override;
    // "MinPosition"/"MaxPosition" checked, the axis keys, then the simulated
    // input values of the axis's digital and analog inputs.
    void setProperties(const boost::property_tree::ptree& properties) override;

    // --- device ---------------------------------------------------------
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // The bus check alone.
    void connectToDevice() override;
    // 1 in the fault state, else 0.
    uint32_t readLastDevErr() override;
    // "Simulated Drive Error" for every code.
    std::string getDevErrMsg(uint32_t error) const override;
    // The axis has no object dictionary.
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    void setBus(std::shared_ptr<IBus> bus) override;

    // --- device I/O -----------------------------------------------------
    IDigitalInInterface* digitalIn() const override;
    IDigitalOutInterface* digitalOut() const override;
    IAnalogInInterface* analogIn() const override;

    // Fault state, stop, and a CEmergencyEvent (code 1) to the environment.
    void setToFaultState();
    CSimBus* simBus() const;
    // Stands at device position 0; the end of a homing run.
    void zeroPositionAndStop();

protected:
    // The current device position of the running segment; ends a segment
    // that has reached its target. Bus check.
    double actualPositionCounterValue();
    // A new segment from the whole device position reached; the caller holds
    // the axis mutex.
    void startMovement(double target, double velocity, bool endless);
    std::shared_ptr<CEvent> deviceErrorEvent();
    // Creates the homing interface and the four I/O objects.
    void privConstr();
    // The bus check of the axis (also when it is on no simulated bus).
    void checkBus() const;
    // Ends the homing timer and the analog input's noise timer and waits for
    // their alarms, which call into the axis. A derived axis calls it first
    // in its own destructor; the axis's destructor calls it again.
    void stopTimers();

    CSimAxisPrivate* d_func();
    const CSimAxisPrivate* d_func() const;

private:
    void log(const std::string& text) const;
};

} // namespace Orx
