// What the receive and transmit PDOs of a local node share: the COB-ID, the
// transmission type and the mapping, served as the CiA 301 communication and
// mapping objects so that an SDO client configures them while the node is
// pre-operational.
//
// Every field is dictionary data: SDO writes change it under the dictionary's
// data mutex, and the process cycle and the dispatch thread read it under the
// same mutex. Nothing here calls into the bus while holding that mutex (the
// bus calls the receive PDO with its own mutex held).
#pragma once

#include "parlo/common/ObjDicIndex.h"
#include "parlo/objdic/RemotelyAccessible.h"
#include "parlo/parlo_export.h"

#include <cstdint>
#include <memory>

namespace Zub {

class CLocalObjDicEntry;
class CLocalObjDictionary;
class CSlaveDevice;
class CSlavePDOPrivate;

class PARLO_EXPORT CSlavePDO : public IRemotelyAccessible
{
public:
    static constexpr unsigned char MAX_MAPPED_OBJECTS = 8;
    static constexpr unsigned char EVENT_DRIVEN = 254;

    static constexpr std::uint32_t COBID_INVALID = 0x80000000u;
    static constexpr std::uint32_t COBID_NO_RTR = 0x40000000u;
    static constexpr std::uint32_t COBID_EXTENDED = 0x20000000u;

    ~CSlavePDO() override;
    CSlavePDO(const CSlavePDO&) = delete;
    CSlavePDO& operator=(const CSlavePDO&) = delete;

    // Appends a mapping value for the entry (index, sub-index, size in bits);
    // resolved at the next init(). -105 when 8 objects are mapped, -22 for a
    // null entry or one larger than 8 bytes.
    int mapObjDicEntry(CLocalObjDicEntry* entry);
    // The same for the node's entry under the key; -22 when there is none.
    int mapProcessData(CObjDicIndex key);

    // Resolves the mapping; 0 or the negative SDK code of its abort code.
    virtual int init();

    virtual void setCOBID(std::uint32_t cobId);
    void setValid(bool valid);
    void setRtrAllowed(bool allowed);

    std::uint32_t COBID() const;
    unsigned char number() const;
    unsigned char transmissionType() const;
    unsigned char mappedObjectCount() const;
    // The mapping value at position 0 to 7 (0 beyond).
    std::uint32_t mappingValue(unsigned char position) const;
    bool isValid() const;
    bool isRtrAllowed() const;
    bool isExtId() const;
    bool isMappingDisabled() const;

    CSlaveDevice* node() const;
    unsigned short objDicIndexCommParam() const;
    unsigned short objDicIndexMapping() const;

    void registerObjDicEntries(CLocalObjDictionary& dictionary) override;
    void sdoReadData(CSdoTransferData& transfer) override;
    void sdoWriteData(CSdoTransferData& transfer) override;

protected:
    explicit CSlavePDO(std::unique_ptr<CSlavePDOPrivate> d);

    // Resolves the first count mapping values; the CiA 301 abort code (0 on
    // success). On an error the PDO is left without mapping. Caller holds
    // the dictionary's data mutex.
    std::uint32_t updateMapping(unsigned char count);
    std::uint32_t sdoWriteCommParam(unsigned char subIndex, std::uint32_t value);
    std::uint32_t sdoWriteMapping(unsigned char subIndex, std::uint32_t value);
    // Abort code when the entry cannot go into this PDO with that mapping value.
    std::uint32_t checkMappable(const CLocalObjDicEntry* entry, std::uint32_t mappingValue) const;

    // Called under the dictionary's data mutex after the mapping was
    // resolved (bytes: the mapped length) and after a new COB-ID was stored.
    virtual void mappingResolved(unsigned int bytes);
    virtual void cobIdStored();

    CLocalObjDictionary* dictionary() const;

    CSlavePDOPrivate* d_func() { return d.get(); }
    const CSlavePDOPrivate* d_func() const { return d.get(); }

    std::unique_ptr<CSlavePDOPrivate> d;
};

} // namespace Zub
