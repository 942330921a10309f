// Force monitoring of the fourth-generation syringe pump, shared by its real
// and its simulated axis. The pump's hardware stops the piston when the
// measured force passes a threshold set on an analog output; this interface
// keeps the user's force limit, the device maximum and the monitoring switch,
// and works only through five named I/O channels bound at connect. All forces
// are in kilonewtons; the channels do the scaling.
//
// Forces written before connect are kept and reach the output once the
// channels are bound; reading a channel before that is refused.
#pragma once

#include "orlix/common/SiUnits.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>

namespace Orx {

class IAxisInterface;
class IDeviceInterface;
class IVantis4AxisInterfacePrivate;

class ORLIX_CANOPEN_EXPORT IVantis4AxisInterface
{
public:
    // Added to the force limit while monitoring is off.
    static const double ElevatedForceOffset_kN;

    IVantis4AxisInterface();
    virtual ~IVantis4AxisInterface();

    IVantis4AxisInterface(const IVantis4AxisInterface&) = delete;
    IVantis4AxisInterface& operator=(const IVantis4AxisInterface&) = delete;

    // Under the device lock: the force limit (on) or the elevated limit (off)
    // to the force-limit output, then the switch.
    virtual void enableForceMonitoring(bool on);
    virtual bool hasAbsolutEncoderError() const;

    bool isForceMonitoringEnabled() const;
    bool isForceSafetyStopActive() const;
    // Elevated limit, 50 ms, then the force limit again; the switch stays.
    void clearForceSafetyStop();
    void activateElevatedForceLimit(bool elevated);
    // min(force limit + 0.1, maximum device force)
    double elevatedForceLimit() const;
    // Raised to at least minForceLimit, then lowered to at most the maximum.
    void writeForceLimit(double limit);
    double forceLimit() const;
    double getForceLimitActualValue() const;
    double minForceLimit() const;
    double maxDeviceForce() const;
    double readForceSensor() const;
    SiUnits::CUnit forceUnit();

    IDeviceInterface* device() const;
    IAxisInterface* axisInterface() const;

protected:
    // "ForceLimitOutput.<xmlattr>.Max_kN" into the maximum device force.
    void _setProperties(const boost::property_tree::ptree& properties);
    // The five channels, then the LED output on.
    void _connectToDevice();
    void assignIoChannels();

    // While monitoring is off only moves in the negative direction pass.
    void checkMoveToPos(double position, double velocity);
    void checkMoveDistance(double distance, double velocity);
    void checkMoveWithVelocity(double velocity);

    // The pause of clearForceSafetyStop; tests shorten it.
    void setClearPause(unsigned int milliseconds);

private:
    void writeForceOutput(double value) const;
    [[noreturn]] void refuseMove() const;

    std::unique_ptr<IVantis4AxisInterfacePrivate> d;
};

} // namespace Orx
