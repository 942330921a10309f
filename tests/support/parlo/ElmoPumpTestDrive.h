// The Elmo drive of a 2VI or Melvar pump for tests: the CiA 402 twin (which
// already serves the user arrays 2F00h, the EnDat resets 20FCh, the limits
// 607Dh and the inputs 60FDh) with the manufacturer status register 1002h.
#pragma once

#include "tests/support/parlo/Ds402TestDrive.h"

namespace ParloTest {

class CElmoPumpTestDrive : public CDs402TestDrive
{
public:
    explicit CElmoPumpTestDrive(unsigned char nodeId);
};

} // namespace ParloTest
