// CiA 402 profile velocity mode (id 3): the target velocity (60FFh) is sent
// at once and the drive ramps to it; "speed zero" (status bit 12) tells
// whether it still moves.
#pragma once

#include "parlo/profiles/ds402/ProfiledMotionMode.h"

namespace Zub {
namespace DS402 {

class PARLO_EXPORT CProfileVelocityMode : public CProfiledMotionMode
{
public:
    explicit CProfileVelocityMode(CDriveDevice* drive);
    ~CProfileVelocityMode() override;

    // While the mode is not active: the target-reached test of every mode.
    int isMoving(bool& moving) override;
    // Under the device-access lock; activates the mode when needed.
    virtual int moveWithVelocity(int velocity);

protected:
    explicit CProfileVelocityMode(std::unique_ptr<COperationModePrivate> d);
};

} // namespace DS402
} // namespace Zub
