/*
 * Sets up the encoder's objects and its two transmit PDOs in the constructor, so the node is
 * complete before it boots. The objects come first because the PDO mappings name them by index and
 * sub-index.
 */
#include "tests/support/parlo/DS406TestEncoder.h"

#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/slave/SlaveDevice_p.h"

namespace ParloTest {

using namespace Zub;

CDS406TestEncoder::CDS406TestEncoder(unsigned char nodeId)
    : CSlaveDevice(nodeId)
{
    {
        CObjDicAccessGuard guard(objectDictionary());
        d_func()->deviceType = 0x00020196u;
    }
    addConstObjDicEntry(0x6020, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    for (unsigned char sub = 1; sub <= 2; ++sub)
        addObjDicEntry(0x6020, sub, &m_positions[sub - 1], 4, CANOPEN_INTEGER32, ENDIAN_CANOPEN,
                       OBJDIC_ACCESS_READ_ONLY, OBJDIC_PDO_MAPPING_TPDO);
    addConstObjDicEntry(0x6030, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addObjDicEntry(0x6030, 1, &m_speed, 2, CANOPEN_INTEGER16, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY,
                   OBJDIC_PDO_MAPPING_TPDO);
    TxPDO(0)->mapProcessData(CObjDicIndex(0x6020, 1));
    TxPDO(0)->init();
    // The second position value takes 4 bytes and the speed 2, so PDO 1 carries 6 of the 8 bytes a
    // CAN frame holds.
    TxPDO(1)->mapProcessData(CObjDicIndex(0x6020, 2));
    TxPDO(1)->mapProcessData(CObjDicIndex(0x6030, 1));
    TxPDO(1)->init();
}

} // namespace ParloTest
