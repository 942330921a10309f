// The range error of axis velocities. Callers catch it as COutOfRangeException
// or std::range_error (the motion-control API maps those to one code).
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CVelocityOutOfRangeException : public COutOfRangeException
{
public:
    // An empty message becomes "Velocity out of range".
    CVelocityOutOfRangeException(double minimum, double value, double maximum,
                                 const std::string& message = std::string());
    CVelocityOutOfRangeException(const CVelocityOutOfRangeException& other) = default;
    CVelocityOutOfRangeException(CVelocityOutOfRangeException&& other) = default;
    CVelocityOutOfRangeException& operator=(const CVelocityOutOfRangeException& other) = default;
    CVelocityOutOfRangeException& operator=(CVelocityOutOfRangeException&& other) = default;
    ~CVelocityOutOfRangeException() override;
};

} // namespace Orx
