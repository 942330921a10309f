/*
 * Owns the entries of a local node's object dictionary in an ordered table and guards their data
 * with one lock. Lookups return plain pointers to entries that the dictionary keeps, while storing
 * and restoring parameters is handed to an adopted serializer. The dictionary is also the owner
 * object of its own store and restore entries, 0x1010 and 0x1011: an SDO write to them arrives in
 * sdoAccessData() with the lock already held and starts the serializer if the signature matches.
 * The guard class at the end ties the lock to a scope, and nested guards on one thread are part of
 * normal operation.
 */
#include "parlo/objdic/LocalObjDictionary.h"

#include "parlo/objdic/ObjDicSerializer.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/objdic/SdoTransferData.h"
#include "parlo/common/StackDiag.h"
#include "zub/Diag.h"
#include "zub/ErrorCodes.h"
#include "zub/Magnitude.h"
#include "zub/Mutex.h"

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Zub {

class CLocalObjDictionaryPrivate
{
public:
    CLocalObjDictionary::EntryTable entries;
    // Entries that lost to an existing key: kept alive for their callers.
    std::vector<std::unique_ptr<CLocalObjDicEntry>> unfiled;
    // Must allow the same thread to lock it again. An SDO write to 0x1011 takes it in
    // storeReceivedData() and once more in restoreDefaultParameters(), and would otherwise block
    // itself there. It is mutable because const lookups lock too.
    mutable CMutex dataMutex;
    // The entries for subindex 1 of 0x1010 and 0x1011 point straight at these two variables, so
    // they have to stay in place as long as the table is used.
    std::uint32_t storeParamValue = 0;
    std::uint32_t restoreParamValue = 0;
    std::unique_ptr<IObjDicSerializer> serializer;
    // Serializers replaced by a later one: the dictionary adopted them, so it
    // keeps them until it goes.
    std::vector<std::unique_ptr<IObjDicSerializer>> replacedSerializers;
    CSDOServer* server = nullptr;
};

namespace {

constexpr unsigned short STORE_PARAMETERS_INDEX = 0x1010;
constexpr unsigned short RESTORE_PARAMETERS_INDEX = 0x1011;

void logResult(const char* text, int code)
{
    PARLO_LOG(StackDiag::LEVEL_ERROR, "%s %d 0x%04x - %s", text, code, magnitude(code), ErrorToString(code));
}

std::uint32_t readLe32(const void* data)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Assembles the value byte by byte, so the result does not depend on the host's byte order:
    // 0x78, 0x56, 0x34, 0x12 give 0x12345678. Each byte is widened to unsigned before its shift,
    // since a top byte of 0x80 or more would overflow a signed int.
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
        | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

} // namespace

CLocalObjDictionary::CLocalObjDictionary(CSDOServer* owner)
    : d(std::make_unique<CLocalObjDictionaryPrivate>())
{
    d->server = owner;
    // Needs the private block in place, because the registered entries point into it.
    registerObjDicEntries(*this);
}

CLocalObjDictionary::~CLocalObjDictionary() = default;

void CLocalObjDictionary::registerObjDicEntries(CLocalObjDictionary& dictionary)
{
    const auto endian = ENDIAN_CANOPEN;
    const auto noMapping = OBJDIC_PDO_MAPPING_NONE;
    // Subindex 0 holds the constant 1, the highest subindex in use, as CANopen defines it.
    // Subindex 1 names this object as owner, which sends its SDO accesses to sdoAccessData() in
    // place of the entry's plain copy. The entries go into the dictionary passed in, but their
    // variables and owner belong to this one.
    dictionary.addConstObjDicEntry(STORE_PARAMETERS_INDEX, 0, 1, CANOPEN_UNSIGNED8, endian,
                                   OBJDIC_ACCESS_READ_ONLY);
    dictionary.addObjDicEntry(STORE_PARAMETERS_INDEX, 1, &d->storeParamValue, 4, CANOPEN_UNSIGNED32,
                              endian, OBJDIC_ACCESS_READ_WRITE, noMapping, this);
    dictionary.addConstObjDicEntry(RESTORE_PARAMETERS_INDEX, 0, 1, CANOPEN_UNSIGNED8, endian,
                                   OBJDIC_ACCESS_READ_ONLY);
    dictionary.addObjDicEntry(RESTORE_PARAMETERS_INDEX, 1, &d->restoreParamValue, 4,
                              CANOPEN_UNSIGNED32, endian, OBJDIC_ACCESS_READ_WRITE, noMapping, this);
}

CLocalObjDicEntry* CLocalObjDictionary::fileEntry(std::unique_ptr<CLocalObjDicEntry> entry)
{
    // Taken before the move, so the caller gets its own entry back in both cases. The first entry
    // under a key wins: after a second registration of 0x1010 subindex 1, lookups still find the
    // first, and writes to the second entry do not show there.
    CLocalObjDicEntry* result = entry.get();
    CObjDicAccessGuard guard(this);
    const CObjDicIndex key = entry->objDicIndex();
    if (d->entries.find(key) == d->entries.end())
        d->entries.emplace(key, std::move(entry));
    else
        d->unfiled.push_back(std::move(entry));
    return result;
}

CLocalObjDicEntry* CLocalObjDictionary::addObjDicEntry(unsigned short index, unsigned char subIndex, void* data,
                                                       std::uint32_t size, eStdDataType type,
                                                       eEndianHandling endian, eObjDicEntryAccessType access,
                                                       eObjDicPdoMapping mapping, IRemotelyAccessible* owner)
{
    return fileEntry(std::make_unique<CLocalObjDicEntry>(index, subIndex, data, size, type, endian, access,
                                                         OBJDIC_STORAGE_VARIABLE, mapping, owner));
}

CLocalObjDicEntry* CLocalObjDictionary::addConstObjDicEntry(unsigned short index, unsigned char subIndex,
                                                            std::uint32_t value, eStdDataType type,
                                                            eEndianHandling endian,
                                                            eObjDicEntryAccessType access)
{
    const long typeSize = sizeOfCANopenType(type);
    // Types without a fixed size hold the 32-bit value.
    const std::uint32_t size = typeSize > 0 ? static_cast<std::uint32_t>(typeSize) : 4u;
    auto entry = std::make_unique<CLocalObjDicEntry>(index, subIndex, nullptr, size, type, endian, access,
                                                     OBJDIC_STORAGE_CONSTANT, OBJDIC_PDO_MAPPING_NONE, nullptr);
    // Lays the value out in little-endian order, so a short type keeps the low bytes: 0x1234 in a
    // 2-byte type is stored as 0x34, 0x12. Types wider than 4 bytes get zeros above the value.
    std::uint8_t bytes[8] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24),
                             0, 0, 0, 0};
    // Runs before filing, so no lookup can meet the constant while it is still zero. The plain
    // copy does not check access rights, which is what lets a read-only entry take its value here.
    entry->writeData(bytes);
    return fileEntry(std::move(entry));
}

CLocalObjDicEntry* CLocalObjDictionary::findObjDicEntry(CObjDicIndex key) const
{
    CObjDicAccessGuard guard(this);
    const auto it = d->entries.find(key);
    // The pointer is used after the lock is gone. That works because entries are never erased from
    // the table while the dictionary lives; code that removes entries would break callers that
    // keep such pointers.
    return it != d->entries.end() ? it->second.get() : nullptr;
}

CLocalObjDicEntry* CLocalObjDictionary::findObjDicEntry(unsigned short index, unsigned char subIndex) const
{
    return findObjDicEntry(objDicKey(index, subIndex));
}

bool CLocalObjDictionary::hasObject(unsigned short index) const
{
    CObjDicAccessGuard guard(this);
    // Finds the first key at or above subindex 0 of the index, so an object without a subindex 0
    // is found too. If 0x100F has no entries, the search lands on 0x1010 and the index comparison
    // gives false.
    const auto it = d->entries.lower_bound(objDicKey(index, 0));
    return it != d->entries.end() && it->first.index() == index;
}

const CLocalObjDictionary::EntryTable& CLocalObjDictionary::entries() const
{
    // Returns the live table without locking. A caller that walks it while entries may still be
    // added has to hold a CObjDicAccessGuard for the whole loop.
    return d->entries;
}

std::uint8_t CLocalObjDictionary::readData(const CLocalObjDicEntry* entry, void* buffer, std::uint32_t size) const
{
    if (entry == nullptr || buffer == nullptr)
        return 0;
    PARLO_CHECK(size == entry->dataSize(), "BufSize == pEntry->m_dwDataSize");
    // The smaller size wins, so neither the caller's buffer nor the entry's value is overrun when
    // the two sizes differ.
    const std::uint32_t count = std::min(size, entry->dataSize());
    CObjDicAccessGuard guard(this);
    if (const void* data = entry->readData(); data != nullptr)
        std::memmove(buffer, data, count);
    return static_cast<std::uint8_t>(count);
}

std::uint8_t CLocalObjDictionary::writeData(CLocalObjDicEntry* entry, const void* buffer, std::uint32_t size)
{
    if (entry == nullptr || buffer == nullptr)
        return 0;
    PARLO_CHECK(size == entry->dataSize(), "Len == pEntry->m_dwDataSize");
    const std::uint32_t count = std::min(size, entry->dataSize());
    CObjDicAccessGuard guard(this);
    // This is the plain copy: the entry's write hook and change notification do not run.
    entry->writeDataWithSize(buffer, count);
    return static_cast<std::uint8_t>(count);
}

void CLocalObjDictionary::dataAccessBegin() const
{
    d->dataMutex.lock();
}

void CLocalObjDictionary::dataAccessEnd() const
{
    d->dataMutex.unlock();
}

void CLocalObjDictionary::setObjDicSerializer(IObjDicSerializer* serializer)
{
    CObjDicAccessGuard guard(this);
    // Setting the current serializer again must change nothing; without this test it would be
    // moved to the replaced list and adopted a second time, and so deleted twice.
    if (serializer == d->serializer.get())
        return;
    if (d->serializer)
        d->replacedSerializers.push_back(std::move(d->serializer));
    // Null is accepted and leaves the dictionary without a serializer, after which storing and
    // restoring answer -ZUB_ERR_ENOSYS.
    d->serializer.reset(serializer);
    if (serializer != nullptr)
        serializer->setObjectDictionary(this);
}

IObjDicSerializer* CLocalObjDictionary::objDicSerializer() const
{
    return d->serializer.get();
}

int CLocalObjDictionary::storeParameters()
{
    // The lock stays held for the whole serializer call, file or storage access included, so other
    // threads wait for the dictionary until it returns.
    CObjDicAccessGuard guard(this);
    if (!d->serializer)
        return -ZUB_ERR_ENOSYS;
    return d->serializer->storeParameters(IObjDicSerializer::PARAMETERS);
}

int CLocalObjDictionary::restoreParameters()
{
    CObjDicAccessGuard guard(this);
    if (!d->serializer) {
        LOG4CPLUS_WARN(Diag::diagLogger(), "No object dictionary serializer registered");
        return -ZUB_ERR_ENOSYS;
    }
    return d->serializer->restoreParameters(IObjDicSerializer::PARAMETERS);
}

int CLocalObjDictionary::restoreDefaultParameters()
{
    CObjDicAccessGuard guard(this);
    if (!d->serializer) {
        LOG4CPLUS_WARN(Diag::diagLogger(), "No object dictionary serializer registered");
        return -ZUB_ERR_ENOSYS;
    }
    return d->serializer->restoreParameters(IObjDicSerializer::DEFAULT_PARAMETERS);
}

CSDOServer* CLocalObjDictionary::SDOServer() const
{
    return d->server;
}

void CLocalObjDictionary::sdoAccessData(CSdoTransferData& transfer)
{
    // A transfer that is already aborted is left as it is, so its first abort code survives.
    if (transfer.abortCode != SDO_TRANSFER_COMPLETED || transfer.entry == nullptr)
        return;
    const unsigned short index = transfer.entry->index();
    if ((index != STORE_PARAMETERS_INDEX && index != RESTORE_PARAMETERS_INDEX) || transfer.entry->subIndex() != 1)
        return;

    if (!transfer.isWriteAccess()) {
        // The node saves and restores on command only.
        if (transfer.data != nullptr && transfer.bufferSize >= 4) {
            const std::uint8_t one[4] = {1, 0, 0, 0};
            std::memcpy(transfer.data, one, sizeof(one));
        }
        return;
    }

    // Relies on the caller: storeReceivedData() has linked writeParam and made sure that the
    // buffer covers the entry's 4 bytes.
    const std::uint32_t value = readLe32(transfer.writeParam->newData);
    if (index == STORE_PARAMETERS_INDEX) {
        if (value != STORE_SIGNATURE || !d->serializer) {
            std::printf("value %x != password %x\n", value, STORE_SIGNATURE);
            transfer.abortCode = SDO_ABORT_CANNOT_STORE;
        }
        if (value != STORE_SIGNATURE)
            return;
        // Calls the serializer directly, as the lock is already held on the way here from an SDO
        // write. Any result other than 0 aborts the transfer, but only negative ones are logged as
        // errors.
        const int result = d->serializer ? d->serializer->storeParameters(IObjDicSerializer::PARAMETERS)
                                         : -ZUB_ERR_ENOSYS;
        if (result != 0)
            transfer.abortCode = SDO_ABORT_CANNOT_STORE;
        if (result < 0)
            logResult("storeParameters() returned error ", result);
        return;
    }

    // A wrong signature ends here, before any parameter is touched.
    if (value != RESTORE_SIGNATURE) {
        transfer.abortCode = SDO_ABORT_CANNOT_STORE;
        return;
    }
    const int result = restoreDefaultParameters();
    if (result != 0)
        transfer.abortCode = SDO_ABORT_CANNOT_STORE;
    if (result < 0)
        logResult("restoreDefaultParameters() returned error ", result);
}

CObjDicAccessGuard::CObjDicAccessGuard(const CLocalObjDictionary& dictionary)
    : m_dictionary(&dictionary)
{
    m_dictionary->dataAccessBegin();
}

CObjDicAccessGuard::CObjDicAccessGuard(const CLocalObjDictionary* dictionary)
    : m_dictionary(dictionary)
{
    // A null dictionary makes the guard do nothing, which lets the entry's transfer methods run
    // for a transfer without a dictionary. The destructor makes the same test, so lock and unlock
    // stay paired.
    if (m_dictionary != nullptr)
        m_dictionary->dataAccessBegin();
}

CObjDicAccessGuard::~CObjDicAccessGuard()
{
    if (m_dictionary != nullptr)
        m_dictionary->dataAccessEnd();
}

} // namespace Zub
