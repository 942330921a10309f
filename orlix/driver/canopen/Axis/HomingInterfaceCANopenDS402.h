// The homing of a CiA 402 axis: the device layer's homing operations on the
// homing mode (6) of the axis's drive. Speeds and the home offset go through
// the axis's unit converter only: neither polarity nor position offset
// applies to them.
#pragma once

#include "orlix/device/axis/IHomingInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace DS402 {
class CDriveDevice;
class CHomingMode;
} // namespace DS402
} // namespace Zub

namespace Orx {

class CAxisCANopenDS402;

class ORLIX_CANOPEN_EXPORT CHomingInterfaceCANopenDS402 : public IHomingInterface
{
public:
    CHomingInterfaceCANopenDS402(CAxisCANopenDS402* axis, Zub::DS402::CDriveDevice* drive);
    ~CHomingInterfaceCANopenDS402() override;

    // A negative, non-finite or too large speed is refused with
    // COutOfRangeException and nothing is sent.
    void setHomingSwitchSpeed(double speed) override;
    double getHomingSwitchSpeed() override;
    void setHomingIndexSpeed(double speed) override;
    void setHomingOffset(double offset) override;
    double getHomingOffset() override;
    // The low 8 bits of the method, as a signed value.
    void findHome(int method) override;
    void findHome() override;
    void setHomingMethod(int method) override;
    bool isHomingAttained() override;

private:
    // The drive's homing mode; CNullPointerException while there is none.
    Zub::DS402::CHomingMode* homingMode() const;
    unsigned int toDeviceSpeed(double speed) const;

    Zub::DS402::CDriveDevice* m_drive;
    CAxisCANopenDS402* m_axis;
};

} // namespace Orx
