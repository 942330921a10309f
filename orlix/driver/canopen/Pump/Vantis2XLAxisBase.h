// Joins the 2VI service interface to an axis class T. The interface reaches
// T's own maximum position and velocity and T's own stops through these
// slots, called non-virtually, so the 2VI axes' overrides (service-mode
// limits, the stop of a running task) never call back into themselves.
#pragma once

#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface.h"

namespace Orx {

template <class T>
class CVantis2XLAxisBase : public IVantis2XLAxisInterface
{
public:
    double axisMaxPosition() override { return axis()->T::maxPosition(); }
    double axisMaxVelocity() override { return axis()->T::maxVelocity(); }
    void axisStopMove() override { axis()->T::stopMove(); }
    void axisStopQuickly() override { axis()->T::stopQuickly(); }

private:
    T* axis() { return dynamic_cast<T*>(axisInterface()); }
};

} // namespace Orx
