// Profile position on an EPOS or EPOS4. With the drive's simplified
// handshake on, a move writes target and velocity, sends the control word
// with the new set-point bit and returns: the drive takes each set-point
// without the acknowledge round, and bit 4 is not taken back.
#pragma once

#include "parlo/profiles/ds402/ProfilePositionMode.h"

namespace Zub {
namespace Epos {

class CEposDriveBase;

class PARLO_EXPORT CEposProfilePositionMode : public DS402::CProfilePositionMode
{
public:
    explicit CEposProfilePositionMode(CEposDriveBase* drive);
    ~CEposProfilePositionMode() override;

    // Without the simplified handshake the standard move; with it, under
    // the device-access lock, the control word's result.
    int moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately) override;
};

} // namespace Epos
} // namespace Zub
