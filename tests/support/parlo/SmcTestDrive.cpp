/*
 * Adds two constant-headed ramp records to the CiA 402 twin, each starting at a delta speed of
 * 1000 over a delta time of 2, a ramp of 500.
 */
#include "tests/support/parlo/SmcTestDrive.h"

namespace ParloTest {

CSmcTestDrive::CSmcTestDrive(unsigned char nodeId) : CDs402TestDrive(nodeId)
{
    for (unsigned short index : {0x6048, 0x6049}) {
        addConstObjDicEntry(index, 0, 2, Zub::CANOPEN_UNSIGNED8, Zub::ENDIAN_CANOPEN, Zub::OBJDIC_ACCESS_CONST);
        addPlainEntry(index, 1, Zub::CANOPEN_UNSIGNED32, 1000);
        addPlainEntry(index, 2, Zub::CANOPEN_UNSIGNED16, 2);
    }
}

CSmcTestDrive::~CSmcTestDrive()
{
    // Stops processing while this class's part of the object still exists.
    stopProcessing();
}

} // namespace ParloTest
