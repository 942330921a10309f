/*
 * Turns a list of object groups into a generic I/O slave and lets a test bend what that slave
 * reports about itself. The constructor creates the objects; announce and hide then change the
 * device type flags alone, so flags and objects can disagree on purpose. The free functions supply
 * ready-made group lists for the constructor.
 */
#include "tests/support/parlo/DS401TestSlaves.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/pdo/SlaveTxPDO.h"
#include "parlo/profiles/ds401/GenericIoSlave_p.h"

namespace ParloTest {

using namespace Zub;

CDS401TestSlave::CDS401TestSlave(unsigned char nodeId, const std::vector<CDS401Group>& groups)
    : CGenericIoSlave(nodeId)
{
    for (const CDS401Group& group : groups) {
        // A kind outside these four creates nothing and raises no error.
        switch (group.kind) {
        case DS401_DIGITAL_INPUTS: createDigitalInputs(group.count, group.type); break;
        case DS401_DIGITAL_OUTPUTS: createDigitalOutputs(group.count, group.type); break;
        case DS401_ANALOG_INPUTS: createAnalogInputs(group.count, group.type); break;
        case DS401_ANALOG_OUTPUTS: createAnalogOutputs(group.count, group.type); break;
        }
    }
}

void CDS401TestSlave::announce(eDS401FunctionalityId id)
{
    setIoFunctionalityFlag(id);
}

void CDS401TestSlave::hide(eDS401FunctionalityId id)
{
    CObjDicAccessGuard guard(objectDictionary());
    // The functionality flags start at bit 16, above the profile number, so id 1 clears bit 17 and
    // leaves the other bits as they were.
    d_func()->deviceType &= ~(1u << (16 + id));
}

int CDS401TestSlave::mapIntoTxPdo(unsigned int number, const std::vector<CObjDicIndex>& objects)
{
    CSlaveTxPDO* pdo = TxPDO(number);
    // A missing PDO is reported as -22; other nonzero results come from the mapping or from init.
    if (pdo == nullptr)
        return -22;
    for (const CObjDicIndex& key : objects) {
        // The first object that fails ends the call, with earlier ones already mapped but the PDO
        // neither set valid nor initialised here.
        const int result = pdo->mapProcessData(key);
        if (result != 0)
            return result;
    }
    pdo->setValid(true);
    return pdo->init();
}

std::uint32_t CDS401TestSlave::deviceType()
{
    CObjDicAccessGuard guard(objectDictionary());
    return d_func()->deviceType;
}

std::vector<CDS401Group> threeByteInputs()
{
    return {{DS401_DIGITAL_INPUTS, 3, CANOPEN_UNSIGNED8}};
}

std::vector<CDS401Group> twoWordInputs()
{
    // Two channels of 16 bits make 32 lines, as many as the single 32-bit channel of
    // oneDwordInput.
    return {{DS401_DIGITAL_INPUTS, 2, CANOPEN_UNSIGNED16}};
}

std::vector<CDS401Group> oneDwordInput()
{
    return {{DS401_DIGITAL_INPUTS, 1, CANOPEN_UNSIGNED32}};
}

std::vector<CDS401Group> fourAnalogInputs()
{
    return {{DS401_ANALOG_INPUTS, 4, CANOPEN_INTEGER16}};
}

std::vector<CDS401Group> byteOutputs(unsigned char count)
{
    return {{DS401_DIGITAL_OUTPUTS, count, CANOPEN_UNSIGNED8}};
}

std::vector<CDS401Group> manyByteInputs()
{
    return {{DS401_DIGITAL_INPUTS, 32, CANOPEN_UNSIGNED8}};
}

} // namespace ParloTest
