// An interlock that locks nothing, for objects whose every call comes from
// one thread (the continuous-flow control uses it when it is given no other).
#pragma once

#include "orlix/core/IDeviceAccessInterlock.h"

namespace Orx {

class CSingleThreadedDeviceAccessInterlock : public IDeviceAccessInterlock
{
public:
    void lockDeviceAccess() const override {}
    void unlockDeviceAccess() const override {}
};

} // namespace Orx
