// The waits of the axis-system scenario programs: each polls its flag through
// the motion C API as waitForFlag does, keeping the last answer in result.
// Included after ScenarioFrame.h.
#pragma once

#include "orlix/c_api/Orlix_MotionControl_API.h"

namespace Scenario {

inline bool waitHomingAttained(dev_hdl axisSystem, int& result, unsigned seconds)
{
    return waitForFlag([axisSystem] { return OXA_IsHomingPosAttained(axisSystem); }, result, seconds);
}

inline bool waitSystemTargetReached(dev_hdl axisSystem, int& result, unsigned seconds)
{
    return waitForFlag([axisSystem] { return OXA_IsTargetPosReached(axisSystem); }, result, seconds);
}

inline bool waitAxisTargetReached(dev_hdl axis, int& result, unsigned seconds)
{
    return waitForFlag([axis] { return OXA_IsAxisTargetPosReached(axis); }, result, seconds);
}

} // namespace Scenario
