// CiA 402 velocity mode (id 2): a 16-bit target velocity (6042h) without
// ramps of the profiled modes; the drive moves while its actual velocity
// (6044h) is not 0.
#pragma once

#include "parlo/device/LogicalDevice.h"
#include "parlo/profiles/ds402/OperationMode.h"

namespace Zub {
namespace DS402 {

class PARLO_EXPORT CVelocityMode : public COperationMode
{
public:
    explicit CVelocityMode(CDriveDevice* drive);
    ~CVelocityMode() override;

    int isMoving(bool& moving) override;
    // 6044h, sign-extended.
    int readActualVelocity(int& velocity) override;
    // Under the device-access lock: halt, the velocity, then enable.
    virtual int moveWithVelocity(short velocity);

    int writeTargetVelocity(short velocity, eTimeOfTransmission time);

protected:
    explicit CVelocityMode(std::unique_ptr<COperationModePrivate> d);
};

} // namespace DS402
} // namespace Zub
