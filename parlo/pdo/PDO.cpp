/*
 * Works out where a PDO lives, both its CAN identifier and its object dictionary indices, and
 * writes its parameters to the node. Type, number and logical device index determine the
 * addresses; the node id enters the default COB-ID as well. Most writes go through the caller's
 * ICfgWriter by way of writeThrough, but writePdoValid goes straight to the host. The valid state
 * is kept inside m_cobId, so it travels to the node together with the identifier.
 */
#include "parlo/pdo/PDO.h"

#include "parlo/common/CANMsg.h"
#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteNode.h"
#include "parlo/objdic/RemoteObjDicEntry.h"
#include "parlo/pdo/MappingEntry.h"
#include "parlo/pdo/PdoHost.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {

constexpr unsigned char COMM_SUB_COBID = 1;
constexpr unsigned char COMM_SUB_TRANSMISSION_TYPE = 2;

unsigned short commBase(IPDO::ePdoType type)
{
    return type == IPDO::RX_PDO ? 0x1400 : 0x1800;
}

unsigned short mappingBase(IPDO::ePdoType type)
{
    return type == IPDO::RX_PDO ? 0x1600 : 0x1A00;
}

// Each logical device has a block of 0x40 indices. PDO number 2 of device 1 gives 0x42, so the
// communication parameter of that RxPDO is at 0x1442.
unsigned short blockOffset(unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return static_cast<unsigned short>(0x40 * logicalDeviceIndex + pdoNumber);
}

} // namespace

IPDO::IPDO(IPdoHost* host, ePdoType type, unsigned char transmissionType, unsigned char pdoNumber)
    : m_host(host)
    , m_type(type)
    , m_pdoNumber(pdoNumber)
    , m_transmissionType(transmissionType)
{
    PARLO_CHECK(host != nullptr, "pLogicalDevice");
    // The host is already asked for its node and logical device index here, so it must be able to
    // answer both when the PDO is created. On node 5, TxPDO number 4 gets 0x585, a restricted
    // identifier, and therefore starts not valid.
    m_cobId = CCobId(defaultCOBID());
    // The node's own services live there: keep the PDO off them.
    if (!hasUsableCobId())
        m_cobId.setValid(false);
}

IPDO::~IPDO() = default;

// Both ends of each range belong to it. The last comparison has no upper end, so it also catches
// identifiers beyond 11 bits.
bool IPDO::isRestrictedCanId(unsigned int canId)
{
    return canId == 0 || (canId >= 0x001 && canId <= 0x07F) || (canId >= 0x101 && canId <= 0x180)
           || (canId >= 0x581 && canId <= 0x5FF) || (canId >= 0x601 && canId <= 0x67F)
           || (canId >= 0x6E0 && canId <= 0x6FF) || (canId >= 0x701 && canId <= 0x77F) || canId >= 0x780;
}

bool IPDO::hasUsableCobId() const
{
    // All identifier bits: an 11-bit COB-ID with bits above 7FFh set has no
    // identifier of its own either.
    return !isRestrictedCanId(m_cobId.getValue() & CCANMsg::ID_MASK);
}

unsigned short IPDO::defaultCOBID(unsigned char nodeId, ePdoType type, unsigned char pdoNumber,
                                  unsigned char logicalDeviceIndex)
{
    const unsigned int virtualNodeId = unsigned(nodeId) + logicalDeviceIndex;
    if (virtualNodeId > 127)
        PARLO_LOG(StackDiag::LEVEL_TRACE, "Assertion failed: %s - %s", "virtualNodeId <= 127",
                  "There is no default implementation for creating PDOs when Node Id and logical device index "
                  "sum up to a valuegreater than 127.");
    // With node id 5 and device 0, TxPDO number 0 gets 0x185 and RxPDO number 0 gets 0x205. A sum
    // above 127 is logged, yet the identifier is still calculated from it.
    const unsigned int base = type == RX_PDO ? 0x200 : 0x180;
    return static_cast<unsigned short>(base + 0x100u * pdoNumber + virtualNodeId);
}

unsigned short IPDO::defaultCOBID() const
{
    // A PDO without a host counts as node 0, device 0: TxPDO number 0 then gets 0x180, which is
    // restricted.
    CRemoteNode* node = CANopenNode();
    return defaultCOBID(node != nullptr ? node->getNodeId() : 0, m_type, m_pdoNumber, logicalDeviceIndex());
}

unsigned short IPDO::pdoObjDicIndexCommParam(ePdoType type, unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return static_cast<unsigned short>(commBase(type) + blockOffset(pdoNumber, logicalDeviceIndex));
}

unsigned short IPDO::pdoObjDicIndexMapping(ePdoType type, unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return static_cast<unsigned short>(mappingBase(type) + blockOffset(pdoNumber, logicalDeviceIndex));
}

unsigned short IPDO::rxPdoObjDicIndexCommParam(unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return pdoObjDicIndexCommParam(RX_PDO, pdoNumber, logicalDeviceIndex);
}

unsigned short IPDO::rxPdoObjDicIndexMapping(unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return pdoObjDicIndexMapping(RX_PDO, pdoNumber, logicalDeviceIndex);
}

unsigned short IPDO::txPdoObjDicIndexCommParam(unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return pdoObjDicIndexCommParam(TX_PDO, pdoNumber, logicalDeviceIndex);
}

unsigned short IPDO::txPdoObjDicIndexMapping(unsigned char pdoNumber, unsigned char logicalDeviceIndex)
{
    return pdoObjDicIndexMapping(TX_PDO, pdoNumber, logicalDeviceIndex);
}

unsigned short IPDO::objDicIndexCommParam() const
{
    return pdoObjDicIndexCommParam(m_type, m_pdoNumber, logicalDeviceIndex());
}

unsigned short IPDO::objDicIndexMapping() const
{
    return pdoObjDicIndexMapping(m_type, m_pdoNumber, logicalDeviceIndex());
}

int IPDO::addMappingEntry(unsigned int mapping)
{
    // Rounds up, so 12 bits take 2 bytes and a single bit takes 1. A length of 0 stays 0 bytes.
    const unsigned int bytes = (getLenFromMapping(mapping) + 7u) / 8u;
    return mapProcessData(static_cast<unsigned char>(bytes), getObjDicIdxFromMapping(mapping),
                          getSubFromMapping(mapping));
}

bool IPDO::isMapped(const CObjDicIndex& key) const
{
    // The cast is needed because mappingEntry is not const; the loop itself changes nothing. The
    // comparison covers index and sub-index, not the length.
    IPDO* self = const_cast<IPDO*>(this);
    for (unsigned char i = 0; i < m_mappedObjCnt; ++i) {
        IMappingEntry* entry = self->mappingEntry(i);
        if (entry != nullptr && CObjDicIndex(getObjDicIdxFromMapping(entry->mappingValue()),
                                             getSubFromMapping(entry->mappingValue()))
                                    == key)
            return true;
    }
    return false;
}

CRemoteNode* IPDO::CANopenNode() const
{
    return m_host != nullptr ? m_host->pdoNode() : nullptr;
}

unsigned char IPDO::logicalDeviceIndex() const
{
    return m_host != nullptr ? m_host->logicalDeviceIndex() : 0;
}

int IPDO::readNoOfMappedObjects(unsigned short mappingIndex)
{
    if (m_host == nullptr)
        return -ZUB_ERR_EINVAL;
    unsigned char count = 0;
    const int result = m_host->readObjDicEntry(&count, 1, mappingIndex, 0, ENDIAN_CANOPEN);
    // The count is a single byte, so it cannot be confused with a negative code. It can be as high
    // as 255, and the caller has to limit it.
    return result < 0 ? result : count;
}

namespace {

// Wraps the raw value in a temporary dictionary entry, the form the writer takes. The size must
// match the object, and the value must stay alive until the call returns, which the callers'
// locals and parameters do.
int writeThrough(ICfgWriter* writer, bool& changed, const void* value, unsigned short size, unsigned short index,
                 unsigned char subIndex)
{
    if (!PARLO_CHECK(writer != nullptr, "pCfgWriter"))
        return -ZUB_ERR_EINVAL;
    CRemoteObjDicEntry entry(value, size, index, subIndex);
    return writer->writeCfgEntryToDevice(entry, changed, true);
}

} // namespace

int IPDO::writeCOBID(ICfgWriter* writer, bool& changed)
{
    const unsigned int value = m_cobId.getValue();
    return writeThrough(writer, changed, &value, 4, objDicIndexCommParam(), COMM_SUB_COBID);
}

int IPDO::writeTransmissionType(ICfgWriter* writer, bool& changed)
{
    const unsigned char value = m_transmissionType;
    return writeThrough(writer, changed, &value, 1, objDicIndexCommParam(), COMM_SUB_TRANSMISSION_TYPE);
}

int IPDO::writeNoOfMappingEntries(unsigned char count, ICfgWriter* writer, bool& changed)
{
    return writeThrough(writer, changed, &count, 1, objDicIndexMapping(), 0);
}

int IPDO::writeMappingEntry(unsigned int mapping, unsigned char position, ICfgWriter* writer, bool& changed)
{
    return writeThrough(writer, changed, &mapping, 4, objDicIndexMapping(),
                        static_cast<unsigned char>(position + 1));
}

// The writer's answer about a change lands in a local and is dropped, so this passing zero does
// not show in the caller's flag. The real count is written later by writeNoOfMappingEntries.
int IPDO::writePdoMappingDisabled(ICfgWriter* writer)
{
    bool changed = false;
    const unsigned char zero = 0;
    return writeThrough(writer, changed, &zero, 1, objDicIndexMapping(), 0);
}

// Making a PDO invalid is allowed with a restricted identifier; the refusal applies to making it
// valid.
int IPDO::writePdoValid(bool valid)
{
    if (m_host == nullptr)
        return -ZUB_ERR_EINVAL;
    if (valid && !hasUsableCobId()) {
        // Its default identifier belongs to another service of the node.
        PARLO_CHECK(false, "PDO has no COB-ID of its own");
        return PARLO_REPORT_ERROR("Return code ", -ZUB_ERR_EINVAL);
    }
    // The stored state changes before the write, so after a failed write m_cobId holds the
    // requested state and not necessarily the node's.
    m_cobId.setValid(valid);
    const unsigned int value = m_cobId.getValue();
    // The full four bytes go out, so this call also sets the identifier on the node.
    return m_host->writeObjDicEntry(&value, 4, objDicIndexCommParam(), COMM_SUB_COBID, ENDIAN_CANOPEN);
}

} // namespace Zub
