// The common base of the axes on maxon EPOS and EPOS4 drives: the CiA 402
// axis plus ultra-low-flow (ULF) moves, the EPOS simplified set-point
// handshake ("SimplifiedHandshake"), the home-reference bit of the EPOS
// status word and position restore through the EPOS homing mode.
//
// A ULF move is a profile position move longer than the axis may travel in
// one drive move at its velocity: the axis sends one largest distance, keeps
// the final target, and its continue-move timer pushes the drive's target
// on, at most one largest distance ahead of the actual position, until the
// final target is within reach.
#pragma once

#include "orlix/driver/canopen/Axis/AxisCANopenDS402.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"
#include "zub/AlarmHandler.h"

#include <string>

namespace Zub {
namespace Epos {
class CEposDriveBase;
}
} // namespace Zub

namespace Orx {

class CEposAxisBasePrivate;

class ORLIX_CANOPEN_EXPORT CEposAxisBase : public CAxisCANopenDS402, public Zub::IAlarmHandler
{
public:
    // A null d makes the default private part.
    CEposAxisBase(Zub::Epos::CEposDriveBase* drive, const std::string& name, CEposAxisBasePrivate* d = nullptr);
    CEposAxisBase(const CEposAxisBase&) = delete;
    CEposAxisBase& operator=(const CEposAxisBase&) = delete;
    // Stops the continue-move timer and waits for a running alarm first.
    ~CEposAxisBase() override;

    int readDevicePositionCounter() override;
    void disable() override;
    void moveToPos(double position, double velocity) override;
    void moveDistance(double distance, double velocity) override;
    void moveWithVelocity(double velocity) override;
    void stopMove() override;
    void restorePositionCounter(int counter) override;
    void setProperties(const boost::property_tree::ptree& properties) override;
    bool isPositionReferencedToHome() const override;

    // The continue-move step, on the timer's thread.
    bool processAlarm(Zub::CAlarmTimer* timer) override;

    // -1 for the homing methods 2 and 18, +1 for every other.
    static int positionPolarityFromHomingMethod(signed char method);
    void setPositionPolarityInverted(bool inverted);

protected:
    // The distance the axis travels at velocity in 377487.36 s, signed.
    double maxDistance(double velocity) const;
    // |distance| at velocity without acceleration phases, in ms.
    double positioningDurationMsecs(double distance, double velocity) const;

    Zub::Epos::CEposDriveBase* eposDrive() const;
    CEposAxisBasePrivate* d_func();
    const CEposAxisBasePrivate* d_func() const;
};

} // namespace Orx
