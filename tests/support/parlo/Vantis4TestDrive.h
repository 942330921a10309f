// The EPOS4 drive of a fourth-generation pump for tests: the EPOS4 twin with
// the force-monitoring switch (3141h sub 2) and the absolute encoder's
// trailing bits (3012h sub 6).
#pragma once

#include "tests/support/parlo/EposTestDrive.h"

namespace ParloTest {

class CVantis4TestDrive : public CEpos4TestDrive
{
public:
    explicit CVantis4TestDrive(unsigned char nodeId);
};

} // namespace ParloTest
