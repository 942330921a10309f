// The private part of the digital-output-channels valve.
#pragma once

#include "orlix/device/valve/IValve_p.h"
#include "orlix/device/valve/ValvePositions.h"
#include "zub/Mutex.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <vector>

namespace Orx {

class CDigitalInChannel;
class CDigitalOutChannel;

class CDigOutChannelsValvePrivate : public IValvePrivate
{
public:
    explicit CDigOutChannelsValvePrivate(IValve* owner) : IValvePrivate(owner) {}

    // Writes the logical pattern p through the channels.
    void writePattern(std::uint8_t p);

    std::vector<CDigitalOutChannel*> channels;
    // The OR of all patterns added so far.
    std::uint8_t positionMask = 0;
    std::vector<std::uint8_t> patterns;
    CNamedValvePositions namedPositions;
    // An index into patterns, NO_POSITION while on the way, or POSITION_UNKNOWN until a switch or
    // read-back settles it.
    int cachedPosition = IValve::POSITION_UNKNOWN;
    // Mutable because const methods take the lock too.
    mutable Zub::CMutex mutex;
    CDigitalInChannel* feedback = nullptr;
    // Used with feedback: deviceEvent copies it to cachedPosition on arrival.
    int targetPosition = IValve::POSITION_UNKNOWN;
    // Must be disconnected whenever feedback is cleared.
    boost::signals2::connection feedbackDestroyed;
};

} // namespace Orx
