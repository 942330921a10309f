// The private part of CAbstractTwoQuadrantLoopOut; the two-quadrant outputs
// add their channel to it.
#pragma once

#include "orlix/driver/local/controller/controlloopoutput/AbstractTwoQuadrantLoopOut.h"

#include <cstdint>
#include <optional>

namespace Orx {

class IDigitalOutInterface;

class CAbstractTwoQuadrantLoopOutPrivate
{
public:
    virtual ~CAbstractTwoQuadrantLoopOutPrivate() = default;

    // Not owned.
    IDigitalOutInterface* device = nullptr;
    std::uint32_t mask = 0;
    std::uint32_t negativePattern = 0;
    std::uint32_t positivePattern = 0;
    // The pattern last written to the device; none before the first.
    std::optional<std::uint32_t> currentPattern;
};

} // namespace Orx
