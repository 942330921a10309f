/*
 * Adds two objects to the base drive's dictionary during construction; each gets a constant sub 0,
 * 2 for 3141h and 6 for 3012h, besides its 16-bit entries.
 */
#include "tests/support/parlo/Vantis4TestDrive.h"

namespace ParloTest {

CVantis4TestDrive::CVantis4TestDrive(unsigned char nodeId) : CEpos4TestDrive(nodeId)
{
    addConstObjDicEntry(0x3141, 0, 2, Zub::CANOPEN_UNSIGNED8, Zub::ENDIAN_CANOPEN, Zub::OBJDIC_ACCESS_CONST);
    addPlainEntry(0x3141, 1, Zub::CANOPEN_UNSIGNED16);
    addPlainEntry(0x3141, 2, Zub::CANOPEN_UNSIGNED16);
    addConstObjDicEntry(0x3012, 0, 6, Zub::CANOPEN_UNSIGNED8, Zub::ENDIAN_CANOPEN, Zub::OBJDIC_ACCESS_CONST);
    addPlainEntry(0x3012, 6, Zub::CANOPEN_UNSIGNED16);
}

} // namespace ParloTest
