// The range error of syringe fill levels.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CSyringeLevelOutOfRangeException : public COutOfRangeException
{
public:
    // An empty message becomes "Syringe level out of range".
    CSyringeLevelOutOfRangeException(double minimum, double value, double maximum,
                                     const std::string& message = std::string());
    CSyringeLevelOutOfRangeException(const CSyringeLevelOutOfRangeException& other) = default;
    CSyringeLevelOutOfRangeException(CSyringeLevelOutOfRangeException&& other) = default;
    CSyringeLevelOutOfRangeException&
    operator=(const CSyringeLevelOutOfRangeException& other) = default;
    CSyringeLevelOutOfRangeException& operator=(CSyringeLevelOutOfRangeException&& other) = default;
    ~CSyringeLevelOutOfRangeException() override;
};

} // namespace Orx
