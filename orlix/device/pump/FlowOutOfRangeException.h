// The range error of pump flows.
#pragma once

#include "orlix/common/Exceptions.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT CFlowOutOfRangeException : public COutOfRangeException
{
public:
    // An empty message becomes "Flow rate out of range".
    CFlowOutOfRangeException(double minimum, double value, double maximum,
                             const std::string& message = std::string());
    CFlowOutOfRangeException(const CFlowOutOfRangeException& other) = default;
    CFlowOutOfRangeException(CFlowOutOfRangeException&& other) = default;
    CFlowOutOfRangeException& operator=(const CFlowOutOfRangeException& other) = default;
    CFlowOutOfRangeException& operator=(CFlowOutOfRangeException&& other) = default;
    ~CFlowOutOfRangeException() override;
};

} // namespace Orx
