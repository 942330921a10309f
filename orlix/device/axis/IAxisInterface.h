// The abstract base of every motor axis: simulated axes, CiA 402 drives and
// the drives of syringe and peristaltic pumps. It keeps the configuration all
// axes share, converts between client units and device units, registers the
// axis by name, and implements the operations all axes share on top of the
// driver's pure ones. The order of the virtual operations is shared with the
// drivers of other libraries; do not reorder.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/axis/AxisFlags.h"
#include "orlix/device/orlix_device_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class IDeviceInterface;
class IHomingInterface;
class CAxisSiUnits;
class IAxisInterfacePrivate;

class ORLIX_DEVICE_EXPORT IAxisInterface
    : public CNameServerRegistrator<IAxisInterface*, CNameServer<IAxisInterface*>>
{
public:
    static CNameServer<IAxisInterface*> NameServer;
    static const double MAXIMUM;

    // What setMotionParameter sets; drivers give these effect.
    enum eMotionParameter
    {
        MOTION_TARGET_POSITION = 0,
        MOTION_VELOCITY = 1,
        MOTION_ACCELERATION = 2,
        MOTION_DECELERATION = 3,
    };
    // What startMotion starts: a move to the set target, or an endless move.
    enum eMotionMode
    {
        MOTION_TO_TARGET = 0,
        MOTION_ENDLESS = 1,
    };

    // Registers the axis under name (a taken name throws CConfigurationException
    // and the axis is not built) and takes ownership of d, which must not be
    // null; a null d throws CNullPointerException.
    IAxisInterface(const std::string& name, IAxisInterfacePrivate* d);
    IAxisInterface(const IAxisInterface&) = delete;
    IAxisInterface& operator=(const IAxisInterface&) = delete;
    ~IAxisInterface() override;

protected:
    virtual double adjustPolarity(double value) const;

public:
    // The drive's raw 32-bit position counter.
    virtual int readDevicePositionCounter() = 0;
    // Client position to device units, rounded to a whole unit. A result that
    // does not fit the 32-bit counter throws COutOfRangeException.
    virtual double toDevicePosition(double position);
    virtual double toSiPosition(double devicePosition);
    virtual double toDeviceVelocity(double velocity) const;
    virtual double toSiVelocity(double deviceVelocity) const;
    virtual double revolutionsPerMeter();
    virtual IDeviceInterface* device() = 0;
    // Null when the axis cannot home.
    virtual IHomingInterface* homingInterface();
    virtual CAxisSiUnits* siUnits();
    virtual void clearFault() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    // Stores the profile in device units; drivers that send it to the drive
    // call this too, so acceleration() and deceleration() report it.
    virtual void setMotionProfile(double acceleration, double deceleration);
    virtual void setMotionParameter(eMotionParameter parameter, double value) = 0;
    virtual void startMotion(eMotionMode mode) = 0;
    virtual double acceleration() const;
    virtual double deceleration() const;
    // Moves take client units and return at once.
    virtual void moveToPos(double position, double velocity) = 0;
    virtual void moveDistance(double distance, double velocity) = 0;
    // To the upper limit for a positive velocity, else to the lower one.
    virtual void moveToLimit(double velocity);
    virtual void moveWithVelocity(double velocity) = 0;
    virtual void stopMove() = 0;
    virtual void stopQuickly();
    virtual double actualPosition();
    virtual double actualVelocity() = 0;
    virtual bool isEnabled() = 0;
    virtual bool isInFaultState() = 0;
    virtual bool isStopped() = 0;
    virtual bool isTargetPosReached() = 0;
    // The base cannot restore a counter: CUnsupportedOperation.
    virtual void restorePositionCounter(int counter);
    // The 32-bit drive counter extended to 64 bits; read it at least once
    // per half wrap.
    virtual long long readPositionCounter();
    virtual double maxPosition();
    virtual double minPosition();
    virtual double maxVelocity();
    virtual double maxAcceleration();
    // Reads the shared axis keys; drivers call it from their own.
    virtual void setProperties(const boost::property_tree::ptree& properties);
    // In device units, unconverted.
    virtual double quickStopDeceleration() const;
    virtual bool isPositionReferencedToHome() const;

    // The velocity and acceleration the drive really runs after rounding.
    double adjustSiVelocity(double velocity);
    double adjustSiAcceleration(double acceleration);
    const CAxisFlags& axisFlags() const;
    const CAxisSiUnits* readSiUnits() const;
    double minAbsoluteVelocity();
    double minAcceleration();
    void setTravelRange(double minimum, double maximum);
    double travelRange();

protected:
    // Throws CVelocityOutOfRangeException when velocity is outside
    // [minimum, maximum] by more than a relative 1e-5, or is not a number.
    void throwIfVelocityOutOfRange(double velocity, double minimum, double maximum);

    IAxisInterfacePrivate* d_func() { return d_ptr; }
    const IAxisInterfacePrivate* d_func() const { return d_ptr; }

private:
    IAxisInterfacePrivate* d_ptr;
};

} // namespace Orx
