// The private part of the digital-I/O valve, extended by the rotation valve
// and the valve with voltage drop.
#pragma once

#include "orlix/device/valve/IValve_p.h"
#include "orlix/device/valve/ValvePositions.h"

#include <cstdint>
#include <vector>

namespace Orx {

class IDigitalOutInterface;

class CDigitalIoValvePrivate : public IValvePrivate
{
public:
    explicit CDigitalIoValvePrivate(IValve* owner) : IValvePrivate(owner) {}

    // The first position whose pattern is bits, else POSITION_UNKNOWN.
    int positionOfPattern(std::uint32_t bits) const;

    int cachedPosition = IValve::POSITION_UNKNOWN;
    std::uint32_t positionMask = 0;
    std::vector<std::uint32_t> patterns;
    CNamedValvePositions namedPositions;
    IDigitalOutInterface* outputDevice = nullptr;
};

} // namespace Orx
