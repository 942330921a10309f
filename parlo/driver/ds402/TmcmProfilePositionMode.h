// Profile position on one axis of a Trinamic TMCM module: the mode is
// activated without halting, halting drops the axis out of operation
// enabled and back in, a move runs its own set-point handshake, and the
// profile velocity is written only when it changes.
#pragma once

#include "parlo/profiles/ds402/ProfilePositionMode.h"

namespace Zub {
namespace Trinamic {

class CTmcmLogicalDrive;

class PARLO_EXPORT CTmcmProfilePositionMode : public DS402::CProfilePositionMode
{
public:
    // The cached velocity before any was written.
    static constexpr unsigned int NO_VELOCITY = 0xFFFFFFFFu;

    explicit CTmcmProfilePositionMode(CTmcmLogicalDrive* drive);
    ~CTmcmProfilePositionMode() override;

    int writeActivateMode() override;
    // Switch on (0007h), wait for bit 2 to clear, enable (000Fh).
    int haltMovement() override;
    // Under the device-access lock, waits included. The new set-point bit
    // is taken back also when the acknowledge does not come.
    int moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately) override;
    // Nothing written for the velocity written last; under the lock.
    int writeProfileVelocity(unsigned int velocity, eTimeOfTransmission time) override;
};

} // namespace Trinamic
} // namespace Zub
