/*
 * Models a CiA 404 node as arrays of plain members published through the object dictionary. The
 * constructor sets the device type, registers the arrays with addArray and finally calls mapPdos,
 * which refers to entries by index and so needs them registered first. An array's writable flag
 * decides both its access and its PDO direction: read-only values go out in transmit PDOs,
 * writable ones come in through receive PDOs.
 */
#include "tests/support/parlo/DS404TestTwin.h"

#include "parlo/pdo/SlaveRxPDO.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/slave/SlaveDevice_p.h"

namespace ParloTest {

using namespace Zub;

CDS404TestTwin::CDS404TestTwin(unsigned char nodeId, bool withOnOff)
    : CSlaveDevice(nodeId)
{
    {
        CObjDicAccessGuard guard(objectDictionary());
        // The low word 0194h is 404 in decimal, the number of the device profile.
        d_func()->deviceType = 0x00000194u;
    }
    // Names for the two bool arguments of addArray, so that the table below can be read by row.
    const bool RO = false, RW = true, MAPPED = true, PLAIN = false;
    addArray(0x7130, CHANNELS, m_processValues, 2, CANOPEN_INTEGER16, RO, MAPPED);
    addArray(0x6150, CHANNELS, m_status, 1, CANOPEN_UNSIGNED8, RO, MAPPED);
    addArray(0x6110, CHANNELS, m_sensorTypes, 2, CANOPEN_UNSIGNED16, RW, PLAIN);
    addArray(0x6111, CHANNELS, m_calibration, 4, CANOPEN_UNSIGNED32, RW, PLAIN);
    addArray(0x6112, CHANNELS, m_operatingModes, 1, CANOPEN_UNSIGNED8, RW, PLAIN);
    addArray(0x6131, CHANNELS, m_units, 4, CANOPEN_UNSIGNED32, RW, PLAIN);
    addArray(0x6132, CHANNELS, m_decimals, 1, CANOPEN_UNSIGNED8, RW, PLAIN);
    addArray(0x7300, CHANNELS, m_outputs, 2, CANOPEN_INTEGER16, RW, MAPPED);
    // Without the option the object is absent from the dictionary altogether, rather than present
    // with a default value.
    if (withOnOff)
        addArray(0x6312, CHANNELS, m_outputsOn, 1, CANOPEN_UNSIGNED8, RW, MAPPED);
    addArray(0x6100, CHANNELS, m_fieldValues, 4, CANOPEN_REAL32, RO, MAPPED);
    addArray(0x6130, CHANNELS, m_realProcessValues, 4, CANOPEN_REAL32, RO, MAPPED);
    addArray(0x6300, CONTROLLERS, m_realOutputs, 4, CANOPEN_REAL32, RW, MAPPED);
    addArray(0x6330, CONTROLLERS, m_realFieldOutputs, 4, CANOPEN_REAL32, RW, MAPPED);
    // Covers 6400h to 6403h, one row of m_controller for each index. The test i >= 2 is the
    // writable argument, so 6400h and 6401h are read-only while 6402h and 6403h can be written.
    for (unsigned short i = 0; i < 4; ++i)
        addArray(static_cast<unsigned short>(0x6400 + i), CONTROLLERS, m_controller[i], 4, CANOPEN_REAL32, i >= 2,
                 MAPPED);
    addArray(0x6410, CONTROLLERS, m_controlValues, 2, CANOPEN_INTEGER16, RO, MAPPED);
    addArray(0x6412, CONTROLLERS, m_manualValues, 2, CANOPEN_INTEGER16, RW, MAPPED);
    addArray(0x6422, CONTROLLERS, m_enabled, 1, CANOPEN_UNSIGNED8, RW, MAPPED);
    addArray(0x6425, CONTROLLERS, m_controlBytes, 1, CANOPEN_UNSIGNED8, RW, MAPPED);
    addArray(0x6427, CONTROLLERS, m_controllerStatus, 2, CANOPEN_UNSIGNED16, RO, MAPPED);
    addArray(0x6200, 1, m_digitalOutputs, 1, CANOPEN_UNSIGNED8, RW, MAPPED);
    mapPdos();
}

void CDS404TestTwin::addArray(unsigned short index, unsigned char count, void* values, unsigned int size,
                              eStdDataType type, bool writable, bool mappable)
{
    // Sub-index 0 carries the number of elements, and the elements themselves follow from
    // sub-index 1.
    addConstObjDicEntry(index, 0, count, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    // Byte arithmetic lets one function serve every element type: with size 2, sub 3 lies at
    // offset 4. The caller's size must match the real element size, and the array must hold count
    // elements, or entries point at the wrong memory.
    auto* bytes = static_cast<unsigned char*>(values);
    const eObjDicPdoMapping mapping
        = !mappable ? OBJDIC_PDO_MAPPING_NONE : writable ? OBJDIC_PDO_MAPPING_RPDO : OBJDIC_PDO_MAPPING_TPDO;
    for (unsigned char sub = 1; sub <= count; ++sub)
        addObjDicEntry(index, sub, bytes + size * (sub - 1u), size, type, ENDIAN_CANOPEN,
                       writable ? OBJDIC_ACCESS_READ_WRITE : OBJDIC_ACCESS_READ_ONLY, mapping);
}

// The SYS TEC modules' fixed PDOs: process value and status of two channels
// in each transmit PDO, four outputs in each of two receive PDOs.
int CDS404TestTwin::mapPdos()
{
    // Carries the first error through both loops: once it is nonzero, no further object is mapped
    // and no further PDO initialised.
    int result = 0;
    for (unsigned char number = 0; number < 4; ++number) {
        CSlaveTxPDO* pdo = TxPDO(number);
        // PDO 0 takes channels 1 and 2, PDO 3 channels 7 and 8. A channel adds 2 bytes of value
        // and 1 of status, so a PDO carries 6 bytes.
        const auto first = static_cast<unsigned char>(2 * number + 1);
        for (unsigned char sub = first; sub <= first + 1 && result == 0; ++sub) {
            result = pdo->mapProcessData(CObjDicIndex(0x7130, sub));
            if (result == 0)
                result = pdo->mapProcessData(CObjDicIndex(0x6150, sub));
        }
        if (result == 0)
            result = pdo->init();
    }
    for (unsigned char number = 0; number < 2 && result == 0; ++number) {
        CSlaveRxPDO* pdo = RxPDO(number);
        // PDO 0 takes outputs 1 to 4 and PDO 1 outputs 5 to 8. Four 2-byte values fill the 8 data
        // bytes of a classic CAN frame, leaving no room for a fifth.
        for (unsigned char sub = static_cast<unsigned char>(4 * number + 1); sub <= 4 * number + 4 && result == 0;
             ++sub)
            result = pdo->mapProcessData(CObjDicIndex(0x7300, sub));
        if (result == 0)
            result = pdo->init();
    }
    return result;
}

} // namespace ParloTest
