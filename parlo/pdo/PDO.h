// A PDO of a remote node as the master sees it: its type, number, COB-ID and
// object indices, and the mapping of process data into its eight data bytes.
// Direction is named from the node: a TxPDO is sent by the node, an RxPDO by
// the master.
#pragma once

#include "parlo/common/CobId.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/device/CfgWriter.h"
#include "parlo/parlo_export.h"

namespace Zub {

class CRemoteNode;
class IMappingEntry;
class IPdoHost;

// CiA 301 transmission types (communication parameter sub 2).
enum ePDOTransmissionType : unsigned char {
    PDO_TRANSMISSION_SYNC_ACYCLIC = 0,
    PDO_TRANSMISSION_RTR_SYNC = 252,
    PDO_TRANSMISSION_RTR_ONLY = 253,
    PDO_TRANSMISSION_EVENT_MANUFACTURER = 254,
    PDO_TRANSMISSION_EVENT_PROFILE = 255,
};

// What writeCfgToDev writes besides the mapping.
class CPdoConfigFlags
{
public:
    static constexpr unsigned char INHIBIT_TIME = 0x04;
    static constexpr unsigned char EVENT_TIMER = 0x08;

    CPdoConfigFlags(unsigned char value = 0x03) : m_value(value) {}
    unsigned char value() const { return m_value; }
    bool isSet(unsigned char bits) const { return (m_value & bits) != 0; }
    void set(unsigned char bits) { m_value = static_cast<unsigned char>(m_value | bits); }
    void clear(unsigned char bits) { m_value = static_cast<unsigned char>(m_value & ~bits); }

private:
    unsigned char m_value;
};

class PARLO_EXPORT IPDO : public IConfigurable
{
public:
    enum ePdoType : unsigned int { TX_PDO = 0, RX_PDO = 0x80000000u };

    // Most mapping entries and data bytes of one PDO.
    static constexpr unsigned char MAX_MAPPED_OBJECTS = 8;
    static constexpr unsigned char MAX_DATA_BYTES = 8;

    // COB-ID = the default for the host's node; created not valid when that
    // default may not be used (see hasUsableCobId).
    IPDO(IPdoHost* host, ePdoType type, unsigned char transmissionType, unsigned char pdoNumber);
    ~IPDO() override;
    IPDO(const IPDO&) = delete;
    IPDO& operator=(const IPDO&) = delete;

    int writeCfgToDev(ICfgWriter* writer, bool& changed) override = 0;
    virtual unsigned short objDicIndexCommParam() const;
    virtual unsigned short objDicIndexMapping() const;
    virtual int writeTransmissionType(ICfgWriter* writer, bool& changed);
    // 0, or -1038 for a mapping beyond eight entries or eight data bytes.
    virtual int mapProcessData(unsigned char dataBytes, unsigned short index, unsigned char subIndex) = 0;
    virtual int transmit() = 0;
    virtual int readMappingFromDev() = 0;
    // Null for a position not below the entry count.
    virtual IMappingEntry* mappingEntry(unsigned char position) = 0;
    virtual int writePdoValid(bool valid);

    ePdoType getPdoType() const { return m_type; }
    unsigned char getPdoNum() const { return m_pdoNumber; }
    unsigned char transmissionType() const { return m_transmissionType; }
    void setTransmissionType(unsigned char type) { m_transmissionType = type; }
    CCobId& COBID() { return m_cobId; }
    const CCobId& COBID() const { return m_cobId; }
    CPdoConfigFlags& txConfigFlags() { return m_configFlags; }
    unsigned char mappedObjectCount() const { return m_mappedObjCnt; }
    unsigned char mappedBytes() const { return m_mappingEntryStart; }
    IPdoHost* host() const { return m_host; }

    // False while the COB-ID's identifier belongs to another service of the
    // node (a restricted identifier) or lies beyond 7FFh, as the defaults of
    // higher PDO numbers do: such a PDO is not filed on the bus, not sent and
    // not configured valid until it gets a COB-ID of its own.
    bool hasUsableCobId() const;
    // CiA 301 identifiers reserved for other services (NMT, SYNC/EMCY,
    // TIME, SDO, heartbeat, LSS) and anything beyond 11 bits.
    static bool isRestrictedCanId(unsigned int canId);

    static unsigned short defaultCOBID(unsigned char nodeId, ePdoType type, unsigned char pdoNumber,
                                       unsigned char logicalDeviceIndex);
    unsigned short defaultCOBID() const;
    static unsigned short pdoObjDicIndexCommParam(ePdoType type, unsigned char pdoNumber,
                                                  unsigned char logicalDeviceIndex);
    static unsigned short pdoObjDicIndexMapping(ePdoType type, unsigned char pdoNumber,
                                                unsigned char logicalDeviceIndex);
    static unsigned short rxPdoObjDicIndexCommParam(unsigned char pdoNumber, unsigned char logicalDeviceIndex);
    static unsigned short rxPdoObjDicIndexMapping(unsigned char pdoNumber, unsigned char logicalDeviceIndex);
    static unsigned short txPdoObjDicIndexCommParam(unsigned char pdoNumber, unsigned char logicalDeviceIndex);
    static unsigned short txPdoObjDicIndexMapping(unsigned char pdoNumber, unsigned char logicalDeviceIndex);
    static unsigned short getObjDicIdxFromMapping(unsigned int mapping) { return static_cast<unsigned short>(mapping >> 16); }
    static unsigned char getSubFromMapping(unsigned int mapping) { return static_cast<unsigned char>(mapping >> 8); }
    static unsigned char getLenFromMapping(unsigned int mapping) { return static_cast<unsigned char>(mapping); }

    // Maps the object of a CiA 301 mapping value, its length rounded up to bytes.
    int addMappingEntry(unsigned int mapping);
    bool isMapped(const CObjDicIndex& key) const;

protected:
    // The node hosting the PDO (null without one).
    CRemoteNode* CANopenNode() const;
    unsigned char logicalDeviceIndex() const;
    // Mapping sub 0 of that object; the count or a negative code.
    int readNoOfMappedObjects(unsigned short mappingIndex);
    int writeCOBID(ICfgWriter* writer, bool& changed);
    int writeNoOfMappingEntries(unsigned char count, ICfgWriter* writer, bool& changed);
    int writeMappingEntry(unsigned int mapping, unsigned char position, ICfgWriter* writer, bool& changed);
    int writePdoMappingDisabled(ICfgWriter* writer);

    IPdoHost* m_host;
    ePdoType m_type;
    unsigned char m_pdoNumber;
    unsigned char m_transmissionType;
    CCobId m_cobId;
    unsigned char m_mappingEntryStart = 0;
    unsigned char m_mappedObjCnt = 0;
    CPdoConfigFlags m_configFlags;
};

} // namespace Zub
