/*
 * Keeps a PDO's COB-ID, transmission type and mapping in one private record and serves its fields
 * as dictionary objects, so SDO writes and setters change the same memory. Mapping works in two
 * stages: 32-bit mapping values are stored first, then updateMapping() looks up their entries and
 * publishes them through resolvedCount. An SDO client therefore sets the invalid bit, writes count
 * 0, writes the mapping values, writes the new count and clears the invalid bit, in that order.
 * The derived PDOs follow changes through the virtual hooks cobIdStored() and mappingResolved().
 */
#include "parlo/pdo/SlavePDO.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/pdo/SlavePDO_p.h"
#include "parlo/sdo/SDOClient.h"
#include "parlo/slave/NmtSlave.h"
#include "parlo/slave/SlaveDevice.h"
#include "zub/ErrorCodes.h"

#include <cstring>

namespace Zub {

namespace {

constexpr std::uint32_t SDO_ABORT_NOT_MAPPABLE = 0x06040041u;
constexpr std::uint32_t SDO_ABORT_MAPPING_TOO_LONG = 0x06040042u;
constexpr std::uint32_t SDO_ABORT_INCOMPATIBLE = 0x06040043u;
constexpr std::uint32_t SDO_ABORT_VALUE_TOO_HIGH = 0x06090031u;
constexpr std::uint32_t SDO_ABORT_DEVICE_STATE = 0x08000022u;

constexpr std::uint32_t COBID_ID_BITS = 0x3FFFFFFFu;
// Bits an 11-bit identifier written by SDO must leave clear (11 to 29).
constexpr std::uint32_t COBID_BEYOND_11_BITS = 0x3FFFF800u;

// Identifiers CiA 301 reserves for NMT, SYNC, TIME, EMCY, SDO, LSS and
// heartbeat: a PDO there would steal or fake those services' frames.
bool isRestrictedCanId(std::uint32_t id)
{
    // The ranges include both ends: 0x180 is refused, while 0x181, the default of transmit PDO 0
    // on node 1, passes.
    return id <= 0x7Fu || (id >= 0x101u && id <= 0x180u) || (id >= 0x581u && id <= 0x5FFu)
        || (id >= 0x601u && id <= 0x67Fu) || (id >= 0x6E0u && id <= 0x6FFu) || id >= 0x701u;
}

// Packs index, sub-index and bit length as CiA 301 lays out a mapping value: a two-byte entry
// 6041h sub 0 gives 0x60410010. The length has just the low byte, and the eight-byte limit in
// mapObjDicEntry() keeps it to 64.
std::uint32_t mappingValueOf(const CLocalObjDicEntry& entry)
{
    return (static_cast<std::uint32_t>(entry.index()) << 16) | (static_cast<std::uint32_t>(entry.subIndex()) << 8)
        | (entry.dataSize() * 8u);
}

std::uint32_t readValue(const CSdoTransferData& transfer)
{
    std::uint32_t value = 0;
    const std::uint32_t size = transfer.entry->dataSize() < 4 ? transfer.entry->dataSize() : 4;
    // The server has already brought the bytes into host order.
    std::memcpy(&value, transfer.data, size < transfer.bufferSize ? size : transfer.bufferSize);
    return value;
}

} // namespace

// Derives the default COB-ID from direction, number and node id: receive PDO 1 of node 5 gets
// 0x200 + 0x100 + 5 = 0x305. The invalid bit is clear, so a new PDO counts as valid, though with
// nothing mapped.
CSlavePDOPrivate::CSlavePDOPrivate(CSlaveDevice* pdoNode, unsigned char pdoNumber, bool isReceive)
    : node(pdoNode)
    , cobId((isReceive ? 0x200u : 0x180u) + 0x100u * pdoNumber + (pdoNode != nullptr ? pdoNode->getNodeId() : 0u))
    , number(pdoNumber)
    , receive(isReceive)
{
}

CSlavePDO::CSlavePDO(std::unique_ptr<CSlavePDOPrivate> priv)
    : d(std::move(priv))
{
}

CSlavePDO::~CSlavePDO() = default;

CLocalObjDictionary* CSlavePDO::dictionary() const
{
    return d->node != nullptr ? d->node->objectDictionary() : nullptr;
}

CSlaveDevice* CSlavePDO::node() const
{
    return d->node;
}

unsigned short CSlavePDO::objDicIndexCommParam() const
{
    return static_cast<unsigned short>((d->receive ? 0x1400u : 0x1800u) + d->number);
}

unsigned short CSlavePDO::objDicIndexMapping() const
{
    return static_cast<unsigned short>((d->receive ? 0x1600u : 0x1A00u) + d->number);
}

int CSlavePDO::mapObjDicEntry(CLocalObjDicEntry* entry)
{
    if (entry == nullptr || entry->dataSize() > 8)
        return -ZUB_ERR_EINVAL;
    CObjDicAccessGuard guard(dictionary());
    if (d->count >= MAX_MAPPED_OBJECTS)
        return -ZUB_ERR_ENOBUFS;
    // The entry pointer is not kept. resolvedCount stays behind count here, so the cycle goes on
    // with the entries it had until init() looks the new one up.
    d->mappingValues[d->count] = mappingValueOf(*entry);
    ++d->count;
    return 0;
}

int CSlavePDO::mapProcessData(CObjDicIndex key)
{
    CLocalObjDictionary* dict = dictionary();
    return mapObjDicEntry(dict != nullptr ? dict->findObjDicEntry(key) : nullptr);
}

int CSlavePDO::init()
{
    CObjDicAccessGuard guard(dictionary());
    // A restored parameter image wrote the COB-ID past setCOBID().
    cobIdStored();
    // The count goes in by value because updateMapping() clears the field first; it is restored on
    // success and stays 0 on an error.
    const std::uint32_t abortCode = updateMapping(d->count);
    return abortCode != 0 ? -convAbortToErrCode(abortCode) : 0;
}

void CSlavePDO::setCOBID(std::uint32_t cobId)
{
    CObjDicAccessGuard guard(dictionary());
    d->cobId = cobId;
    cobIdStored();
}

void CSlavePDO::setValid(bool valid)
{
    // The guard ends with the inner block, before setCOBID() runs: the receive PDO's override
    // moves its bus listener, which must not happen under the dictionary's mutex.
    std::uint32_t cobId;
    {
        CObjDicAccessGuard guard(dictionary());
        cobId = valid ? (d->cobId & ~COBID_INVALID) : (d->cobId | COBID_INVALID);
    }
    setCOBID(cobId);
}

void CSlavePDO::setRtrAllowed(bool allowed)
{
    std::uint32_t cobId;
    {
        CObjDicAccessGuard guard(dictionary());
        cobId = allowed ? (d->cobId & ~COBID_NO_RTR) : (d->cobId | COBID_NO_RTR);
    }
    setCOBID(cobId);
}

std::uint32_t CSlavePDO::COBID() const
{
    CObjDicAccessGuard guard(dictionary());
    return d->cobId;
}

unsigned char CSlavePDO::number() const
{
    return d->number;
}

unsigned char CSlavePDO::transmissionType() const
{
    CObjDicAccessGuard guard(dictionary());
    return d->transmissionType;
}

unsigned char CSlavePDO::mappedObjectCount() const
{
    CObjDicAccessGuard guard(dictionary());
    return d->count;
}

std::uint32_t CSlavePDO::mappingValue(unsigned char position) const
{
    if (position >= MAX_MAPPED_OBJECTS)
        return 0;
    CObjDicAccessGuard guard(dictionary());
    return d->mappingValues[position];
}

bool CSlavePDO::isValid() const
{
    return (COBID() & COBID_INVALID) == 0;
}

bool CSlavePDO::isRtrAllowed() const
{
    return (COBID() & COBID_NO_RTR) == 0;
}

bool CSlavePDO::isExtId() const
{
    return (COBID() & COBID_EXTENDED) != 0;
}

bool CSlavePDO::isMappingDisabled() const
{
    return mappedObjectCount() == 0;
}

// The entries point at the private fields, which have to stay in place while the dictionary uses
// them. Passing this routes SDO writes through sdoWriteData() and its checks. Sub-index 0 is 5 for
// both directions, the highest sub-index the transmit PDO adds.
void CSlavePDO::registerObjDicEntries(CLocalObjDictionary& dictionary)
{
    const unsigned short comm = objDicIndexCommParam();
    const unsigned short mapping = objDicIndexMapping();
    dictionary.addConstObjDicEntry(comm, 0, 5, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_ONLY);
    dictionary.addObjDicEntry(comm, 1, &d->cobId, 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                              OBJDIC_PDO_MAPPING_NONE, this);
    dictionary.addObjDicEntry(comm, 2, &d->transmissionType, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN,
                              OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE, this);
    dictionary.addObjDicEntry(mapping, 0, &d->count, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_READ_WRITE,
                              OBJDIC_PDO_MAPPING_NONE, this);
    for (unsigned char sub = 1; sub <= MAX_MAPPED_OBJECTS; ++sub)
        dictionary.addObjDicEntry(mapping, sub, &d->mappingValues[sub - 1], 4, CANOPEN_UNSIGNED32, ENDIAN_CANOPEN,
                                  OBJDIC_ACCESS_READ_WRITE, OBJDIC_PDO_MAPPING_NONE, this);
}

void CSlavePDO::sdoReadData(CSdoTransferData& transfer)
{
    IRemotelyAccessible::sdoReadData(transfer);
}

// Checks an SDO write in stages and reports the outcome in transfer.abortCode, where 0 means
// accepted. Without an entry or data it returns with the code untouched.
void CSlavePDO::sdoWriteData(CSdoTransferData& transfer)
{
    CLocalObjDicEntry* entry = transfer.entry;
    if (entry == nullptr || transfer.data == nullptr)
        return;
    if (!entry->isWritable()) {
        transfer.abortCode = SDO_ABORT_READ_ONLY;
        return;
    }
    // Configuration is refused outside pre-operational, so the mapping can't change by SDO while
    // processRxMsg() or process() exchanges data, which they do in the operational state.
    if (d->node == nullptr || d->node->getNmtState() != CNmtSlave::PRE_OPERATIONAL) {
        transfer.abortCode = SDO_ABORT_DEVICE_STATE;
        return;
    }
    const std::uint32_t value = readValue(transfer);
    if (entry->index() == objDicIndexCommParam())
        transfer.abortCode = sdoWriteCommParam(entry->subIndex(), value);
    else if (entry->index() == objDicIndexMapping())
        transfer.abortCode = sdoWriteMapping(entry->subIndex(), value);
    else
        transfer.abortCode = SDO_ABORT_NO_OBJECT;
}

std::uint32_t CSlavePDO::sdoWriteCommParam(unsigned char subIndex, std::uint32_t value)
{
    switch (subIndex) {
    case 1: {
        // Only the valid and RTR bits may change while the PDO is valid; a
        // new identifier is an 11-bit one outside the reserved ranges.
        const bool sameId = (value & COBID_ID_BITS) == (d->cobId & COBID_ID_BITS);
        // A PDO valid at 0x185 can't go to 0x285 in one write. Writing 0x80000185 passes because
        // the identifier is the same; with the invalid bit now stored, 0x285 is accepted and makes
        // the PDO valid again. Setting the extended bit on an 11-bit identifier counts as a new
        // identifier and is refused.
        if (!sameId) {
            if ((d->cobId & COBID_INVALID) == 0 || (value & COBID_BEYOND_11_BITS) != 0
                || isRestrictedCanId(value & 0x7FFu))
                return SDO_ABORT_VALUE_RANGE;
        }
        d->cobId = value;
        cobIdStored();
        return 0;
    }
    case 2:
        if (value != EVENT_DRIVEN)
            return SDO_ABORT_VALUE_RANGE;
        d->transmissionType = static_cast<std::uint8_t>(value);
        return 0;
    default:
        return SDO_ABORT_NO_SUB_INDEX;
    }
}

// Refuses changes while the PDO is valid. Sub-index 0 resolves the mapping and switches it on, or
// with 0 switches it off; sub-indexes 1 to 8 replace a single value and need a count of 0 first. A
// refused mapping value leaves the old one in place.
std::uint32_t CSlavePDO::sdoWriteMapping(unsigned char subIndex, std::uint32_t value)
{
    if ((d->cobId & COBID_INVALID) == 0)
        return SDO_ABORT_VALUE_RANGE;
    if (subIndex == 0) {
        if (value > MAX_MAPPED_OBJECTS)
            return SDO_ABORT_VALUE_TOO_HIGH;
        return updateMapping(static_cast<unsigned char>(value));
    }
    if (subIndex > MAX_MAPPED_OBJECTS)
        return SDO_ABORT_NO_SUB_INDEX;
    if (d->count != 0)
        return SDO_ABORT_INCOMPATIBLE;
    CLocalObjDictionary* dict = dictionary();
    CLocalObjDicEntry* entry = dict != nullptr
        ? dict->findObjDicEntry(static_cast<unsigned short>(value >> 16), static_cast<unsigned char>(value >> 8))
        : nullptr;
    if (entry == nullptr)
        return SDO_ABORT_NO_OBJECT;
    if (const std::uint32_t abortCode = checkMappable(entry, value); abortCode != 0)
        return abortCode;
    // The cycle stops using the old entries before one of them is replaced.
    d->resolvedCount = 0;
    d->mappingValues[subIndex - 1] = value;
    d->entries[subIndex - 1] = entry;
    return 0;
}

std::uint32_t CSlavePDO::checkMappable(const CLocalObjDicEntry* entry, std::uint32_t mappingValue) const
{
    const bool mappable = d->receive ? entry->isMappableIntoRPDO() : entry->isMappableIntoTPDO();
    if (!mappable)
        return SDO_ABORT_NOT_MAPPABLE;
    // Receiving and collecting move by the entry's own size: a length that
    // differs would let the mapped data run past the eight frame bytes.
    if ((mappingValue & 0xFFu) != entry->dataSize() * 8u)
        return SDO_ABORT_NOT_MAPPABLE;
    return 0;
}

std::uint32_t CSlavePDO::updateMapping(unsigned char count)
{
    // Both counts drop to 0 before the entries are touched, so an error leaves the PDO unmapped
    // while the stored mapping values stay readable.
    d->count = 0;
    d->resolvedCount = 0;
    std::uint32_t abortCode = 0;
    // Bits left in the eight-byte frame. Lengths 32 and 16 leave 16, so a third value of 32 is
    // refused; without it the mapping resolves to (64 - 16) / 8 = 6 bytes.
    unsigned int room = 64;
    // sdoWriteMapping() and mapObjDicEntry() stop at eight themselves; this catches a larger count
    // that a restored image put into the field.
    if (count > MAX_MAPPED_OBJECTS)
        abortCode = SDO_ABORT_MAPPING_TOO_LONG;
    CLocalObjDictionary* dict = dictionary();
    for (unsigned char i = 0; abortCode == 0 && i < count; ++i) {
        const std::uint32_t value = d->mappingValues[i];
        const unsigned int bits = value & 0xFFu;
        if (bits % 8 != 0 || bits > room) {
            abortCode = SDO_ABORT_NOT_MAPPABLE;
            break;
        }
        CLocalObjDicEntry* entry = dict != nullptr
            ? dict->findObjDicEntry(static_cast<unsigned short>(value >> 16), static_cast<unsigned char>(value >> 8))
            : nullptr;
        if (entry == nullptr) {
            abortCode = SDO_ABORT_NO_OBJECT;
            break;
        }
        abortCode = checkMappable(entry, value);
        d->entries[i] = entry;
        room -= bits;
    }
    if (abortCode != 0) {
        mappingResolved(0);
        return abortCode;
    }
    d->count = count;
    d->resolvedCount = count;
    mappingResolved((64 - room) / 8);
    return 0;
}

// The receive PDO keeps this empty default, as it adds up the mapped length for each frame. The
// transmit PDO overrides it to set its frame length.
void CSlavePDO::mappingResolved(unsigned int)
{
}

void CSlavePDO::cobIdStored()
{
}

} // namespace Zub
