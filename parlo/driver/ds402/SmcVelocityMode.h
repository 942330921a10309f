// Velocity mode on a Nanotec SMC: a new velocity while the mode is active
// goes without halting first; without an encoder the velocity demand
// (6043h) stands in for the actual velocity.
#pragma once

#include "parlo/profiles/ds402/VelocityMode.h"

namespace Zub {
namespace Nanotec {

class CSmcDrive;

class PARLO_EXPORT CSmcVelocityMode : public DS402::CVelocityMode
{
public:
    explicit CSmcVelocityMode(CSmcDrive* drive);
    ~CSmcVelocityMode() override;

    int readActualVelocity(int& velocity) override;
    // Under the device-access lock.
    int moveWithVelocity(short velocity) override;

    // Null when the mode sits on another drive.
    CSmcDrive* smcDrive() const;
};

} // namespace Nanotec
} // namespace Zub
