// Listener through which a device tells its channels and other listeners
// about device events.
#pragma once

#include "zub/zub_export.h"

namespace Zub {

class ZUB_EXPORT IEventListener
{
public:
    // Called by the device the listener is attached to, with its event number.
    virtual void deviceEvent(int event) = 0;

protected:
    // Listeners are never deleted through this interface.
    ~IEventListener() = default;
};

} // namespace Zub
