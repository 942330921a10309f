// A channel's replaceable scaling: the current scaling used by every
// conversion, the owned default it falls back on, and the software-scaling
// switch. The object owns both; when they are the same object it is freed once.
// The order of the virtual operations is shared by the driver libraries.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class IScalingInterface;

class ORLIX_DEVICE_EXPORT IScalable
{
public:
    // Default and current scaling: one identity linear scaling.
    IScalable();
    IScalable(const IScalable&) = delete;
    IScalable& operator=(const IScalable&) = delete;
    virtual ~IScalable();

    // Takes ownership of scaling; the replaced current scaling is freed unless
    // it is the default. The current scaling again changes nothing; null
    // throws CNullPointerException.
    virtual void setScaling(IScalingInterface* scaling);
    // Returns the current scaling to the caller and falls back on the default;
    // null (and no change) while the default is current.
    virtual IScalingInterface* removeScaling();
    virtual IScalingInterface* scaling() const;
    // Switches the current scaling's active flag.
    virtual void setSwScalingOn(bool on);
    // Frees a current scaling that is not the default and makes the default current.
    virtual void resetDefaultScaling();

    // Frees the current and the default scaling, takes scaling as the new
    // default and makes it current through setScaling. Null throws
    // CNullPointerException.
    void setDefaultScaling(IScalingInterface* scaling);
    double getScaledValue(double raw) const;
    double getUnscaledValue(double scaled) const;

protected:
    IScalingInterface* defaultScaling() const { return m_default; }

private:
    IScalingInterface* m_current;
    IScalingInterface* m_default;
};

} // namespace Orx
