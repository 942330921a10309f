// The reference run (homing) of an axis. An axis that can home stores its
// homing object in its private part; the homing priority and the default
// method come from the axis configuration. The order of the virtual
// operations is shared with the drivers; do not reorder.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT IHomingInterface
{
public:
    // No default method configured.
    static const int INVALID_HOMING_METHOD;

    IHomingInterface();
    virtual ~IHomingInterface();

    // Speeds in the axis's velocity unit, the offset in its position unit.
    virtual void setHomingSwitchSpeed(double speed) = 0;
    virtual double getHomingSwitchSpeed() = 0;
    virtual void setHomingIndexSpeed(double speed) = 0;
    virtual void setHomingOffset(double offset) = 0;
    virtual double getHomingOffset() = 0;
    virtual void findHome(int method) = 0;
    // With the method set before.
    virtual void findHome() = 0;
    virtual void setHomingMethod(int method) = 0;
    virtual bool isHomingAttained() = 0;

    // The order in which a multi-axis system homes its axes.
    int homingPriority() const { return m_homingPriority; }
    void setHomingPriority(int priority) { m_homingPriority = priority; }
    int defaultHomingMethod() const { return m_defaultHomingMethod; }
    void setDefaultHomingMethod(int method) { m_defaultHomingMethod = method; }
    // Homes with the default method; does nothing when none is configured.
    void findHomeWithDefaultMethod();

private:
    int m_homingPriority;
    int m_defaultHomingMethod;
};

} // namespace Orx
