// The object dictionary of a local CANopen node: an ordered table of entries
// keyed by index and sub-index, the node's data lock, and the store and
// restore commands of 1010h/1011h, carried out through a pluggable serializer.
//
// Lock order of a local node, outermost first:
//   1. SDO request processing (the server's request lock);
//   2. the dictionary's data mutex (this class, CObjDicAccessGuard);
//   3. the node's data-access mutex (CSlaveDeviceAccessGuard).
// Image store and restore run under the dictionary's data mutex. The node's
// state signal is emitted outside the node's lock, and no alarm callback waits
// for a thread that waits for that callback.
#pragma once

#include "parlo/objdic/LocalObjDicEntry.h"
#include "parlo/objdic/RemotelyAccessible.h"
#include "parlo/parlo_export.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Zub {

class CSDOServer;
class IObjDicSerializer;
class CLocalObjDictionaryPrivate;

class PARLO_EXPORT CLocalObjDictionary : public IRemotelyAccessible
{
public:
    using EntryTable = std::map<CObjDicIndex, std::unique_ptr<CLocalObjDicEntry>>;

    // The CiA 301 store ("save") and restore ("load") signatures.
    static constexpr std::uint32_t STORE_SIGNATURE = 0x65766173u;
    static constexpr std::uint32_t RESTORE_SIGNATURE = 0x64616F6Cu;

    explicit CLocalObjDictionary(CSDOServer* owner);
    ~CLocalObjDictionary() override;

    // A key that already exists keeps its first entry; the returned entry
    // then stays outside the table and is owned by the dictionary all the same.
    CLocalObjDicEntry* addObjDicEntry(unsigned short index, unsigned char subIndex, void* data,
                                      std::uint32_t size, eStdDataType type, eEndianHandling endian,
                                      eObjDicEntryAccessType access, eObjDicPdoMapping mapping,
                                      IRemotelyAccessible* owner = nullptr);
    CLocalObjDicEntry* addConstObjDicEntry(unsigned short index, unsigned char subIndex, std::uint32_t value,
                                           eStdDataType type, eEndianHandling endian,
                                           eObjDicEntryAccessType access);

    CLocalObjDicEntry* findObjDicEntry(CObjDicIndex key) const;
    CLocalObjDicEntry* findObjDicEntry(unsigned short index, unsigned char subIndex) const;
    // Whether any sub-index of the object exists.
    bool hasObject(unsigned short index) const;
    const EntryTable& entries() const;

    // Copy min(size, entry size) bytes under the data mutex; no hook, no
    // notification. The count, truncated to 8 bits.
    std::uint8_t readData(const CLocalObjDicEntry* entry, void* buffer, std::uint32_t size) const;
    std::uint8_t writeData(CLocalObjDicEntry* entry, const void* buffer, std::uint32_t size);

    void dataAccessBegin() const;
    void dataAccessEnd() const;

    // Takes ownership; the previous serializer stays with whoever had it.
    void setObjDicSerializer(IObjDicSerializer* serializer);
    IObjDicSerializer* objDicSerializer() const;
    int storeParameters();
    int restoreParameters();
    int restoreDefaultParameters();

    CSDOServer* SDOServer() const;

    // The store and restore commands of 1010h/1011h sub 1.
    void sdoAccessData(CSdoTransferData& transfer) override;
    void registerObjDicEntries(CLocalObjDictionary& dictionary) override;

private:
    CLocalObjDicEntry* fileEntry(std::unique_ptr<CLocalObjDicEntry> entry);

    std::unique_ptr<CLocalObjDictionaryPrivate> d;
};

// Holds the dictionary's data mutex for its lifetime.
class PARLO_EXPORT CObjDicAccessGuard
{
public:
    explicit CObjDicAccessGuard(const CLocalObjDictionary& dictionary);
    explicit CObjDicAccessGuard(const CLocalObjDictionary* dictionary);
    ~CObjDicAccessGuard();
    CObjDicAccessGuard(const CObjDicAccessGuard&) = delete;
    CObjDicAccessGuard& operator=(const CObjDicAccessGuard&) = delete;

private:
    const CLocalObjDictionary* m_dictionary;
};

} // namespace Zub
