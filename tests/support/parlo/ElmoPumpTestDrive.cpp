/*
 * Adds the 32-bit entry 1002h, initially 0, to the CiA 402 twin.
 */
#include "tests/support/parlo/ElmoPumpTestDrive.h"

namespace ParloTest {

CElmoPumpTestDrive::CElmoPumpTestDrive(unsigned char nodeId) : CDs402TestDrive(nodeId)
{
    addPlainEntry(0x1002, 0, Zub::CANOPEN_UNSIGNED32);
}

} // namespace ParloTest
