// The base of the CiA 402 modes that move with ramps: acceleration (6083h),
// deceleration (6084h) and the motion profile type (6086h), all in the
// drive's own units. Acceleration and deceleration go into the process
// data image and leave with the next transmission.
#pragma once

#include "parlo/profiles/ds402/OperationMode.h"

namespace Zub {
namespace DS402 {

class PARLO_EXPORT CProfiledMotionMode : public COperationMode
{
public:
    CProfiledMotionMode(CDriveDevice* drive, signed char modeId);
    ~CProfiledMotionMode() override;

    // Passed on unchanged; which types the drive accepts is the drive's.
    virtual int writeMotionProfileType(short type);

    int readAcceleration(unsigned int& acceleration);
    // Under the device-access lock.
    int writeAcceleration(unsigned int acceleration);
    int readDeceleration(unsigned int& deceleration);
    // Under the device-access lock.
    int writeDeceleration(unsigned int deceleration);

protected:
    explicit CProfiledMotionMode(std::unique_ptr<COperationModePrivate> d);
};

} // namespace DS402
} // namespace Zub
