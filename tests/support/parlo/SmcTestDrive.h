// A Nanotec SMC drive for tests: the CiA 402 twin with the velocity ramps of
// the SMC's velocity mode, 6048h (acceleration) and 6049h (deceleration),
// each a delta speed (sub 1, 32 bits) over a delta time (sub 2, 16 bits).
#pragma once

#include "tests/support/parlo/Ds402TestDrive.h"

namespace ParloTest {

class CSmcTestDrive : public CDs402TestDrive
{
public:
    explicit CSmcTestDrive(unsigned char nodeId);
    ~CSmcTestDrive() override;
};

} // namespace ParloTest
