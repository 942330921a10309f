/*
 * Builds a slave whose object dictionary entries are backed by the members of this class, readable
 * over the bus and mappable into transmit PDOs. The constructor sets the device type and then adds
 * the entries, while sendEmergency writes a message straight to the node's bus.
 */
#include "tests/support/parlo/BeckhoffTestCoupler.h"

#include "parlo/emcy/EmcyMsg.h"
#include "parlo/slave/SlaveDevice_p.h"

namespace ParloTest {

using namespace Zub;

CBeckhoffTestCoupler::CBeckhoffTestCoupler(unsigned char nodeId)
    : CSlaveDevice(nodeId)
{
    {
        // The low word 0191h is 401 in decimal, the profile number; 0004h above it sets bit 18,
        // the flag for analog inputs.
        CObjDicAccessGuard guard(objectDictionary());
        // CiA 401 with analog inputs.
        d_func()->deviceType = 0x00040191u;
    }
    addConstObjDicEntry(0x6401, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    // Sub-index 0 holds the count, so channels start at 1 and sub 2 refers to m_standard[1].
    for (unsigned char sub = 1; sub <= 2; ++sub)
        addObjDicEntry(0x6401, sub, &m_standard[sub - 1], 2, CANOPEN_INTEGER16, ENDIAN_CANOPEN,
                       OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_TPDO);
    addConstObjDicEntry(0x2A00, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addObjDicEntry(0x2A00, 1, &m_fiveByte, 8, CANOPEN_UNSIGNED64, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                   OBJDIC_PDO_MAPPING_TPDO);
    addConstObjDicEntry(0x2C00, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addObjDicEntry(0x2C00, 1, &m_sixByte, 8, CANOPEN_UNSIGNED64, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                   OBJDIC_PDO_MAPPING_TPDO);
}

int CBeckhoffTestCoupler::sendEmergency(const CEmcyMsg& msg)
{
    // The caller's message is const, so ID and length are set on a copy; node 5 sends on 85h.
    CEmcyMsg frame(msg);
    frame.setID(0x80u + getNodeId());
    frame.setDataLen(8);
    return writeMsgToBus(frame);
}

} // namespace ParloTest
