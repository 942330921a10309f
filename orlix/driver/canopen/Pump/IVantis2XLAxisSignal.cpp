// The task-state signal of the 2XL axes, compiled once, here (see
// cmake/Orlix.cmake, orlix_shared_instances).
#include "orlix/driver/canopen/Pump/IVantis2XLAxisInterface.h"

template class boost::signals2::signal<void(bool, Orx::IDeviceInterface*)>;
