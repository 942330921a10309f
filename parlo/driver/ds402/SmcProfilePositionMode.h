// Profile position on a Nanotec SMC: targets outside the drive's software
// position limits are refused, and a continuous relative motion whose next
// target would cross a limit resets the position counter to 0 and goes on
// from there.
#pragma once

#include "parlo/profiles/ds402/ProfilePositionMode.h"

namespace Zub {
namespace Nanotec {

class CSmcDrive;

class PARLO_EXPORT CSmcProfilePositionMode : public DS402::CProfilePositionMode
{
public:
    static constexpr int MAX_COUNTER_RESET_POLLS = 100;
    static constexpr unsigned int COUNTER_RESET_POLL_MS = 10;

    explicit CSmcProfilePositionMode(CSmcDrive* drive);
    ~CSmcProfilePositionMode() override;

    // -513 for a target (a distance for relative moves) outside the limits,
    // with nothing written; -1608 when the counter does not read 0 after
    // its reset.
    int moveToPos(int target, unsigned int velocity, bool relative, bool changeImmediately) override;
};

} // namespace Nanotec
} // namespace Zub
