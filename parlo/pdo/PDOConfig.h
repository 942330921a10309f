// Reads and changes the configuration of one PDO of a remote node by SDO,
// addressed by node id through the bus, with no remote or logical device.
// Transfers go to the current node id; the default COB-ID is computed for
// the future one, so identifiers can be prepared for a node-id change.
#pragma once

#include "parlo/common/CobId.h"
#include "parlo/common/ObjDicIndex.h"
#include "parlo/pdo/PDO.h"

namespace Zub {

class CCANopenBus;
class CPdoMappingEntries;
class CPdoMappingEntryDword;

class PARLO_EXPORT CPDOConfig
{
public:
    CPDOConfig(CCANopenBus* bus, IPDO::ePdoType type, unsigned char pdoNumber);

    void setNodeId(unsigned char current, unsigned char future);
    unsigned char currentNodeId() const { return m_currentNodeId; }
    unsigned char futureNodeId() const { return m_futureNodeId; }
    void setLogicalDevice(unsigned char index) { m_logicalDeviceIndex = index; }
    void setPDONum(unsigned char number) { m_pdoNumber = number; }

    CCobId COBID() const { return m_cobId; }
    int readCOBID(CCobId& cobId) const;
    int initCOBIDFromDevice();
    // Writes the value; the stored COB-ID is not changed.
    int writeCOBID(CCobId cobId) const;
    int writePDOValid(bool valid);
    int writeDefaultCOBID();
    int restoreDefaultCOBID();
    // The inhibit time (100 us units) or a negative code.
    int readInhibitTime() const;
    int writeInhibitTime(unsigned short time100us) const;
    int readPdoParam(void* data, unsigned short size, unsigned char subIndex, bool byteOrder) const;
    int writePdoParam(const void* data, unsigned short size, unsigned char subIndex, bool byteOrder) const;
    int readNoOfMappingEntries(unsigned char& count) const;
    int readMappingEntry(signed char position, CPdoMappingEntryDword& entry) const;
    int readMapping(CPdoMappingEntries& entries) const;
    // Position -1 when the object is not mapped.
    int entryMappingPosition(const CObjDicIndex& key, signed char& position) const;
    int mapIntoPDO(const CObjDicIndex& key, unsigned char dataBytes, signed char position);

    unsigned short objDicIndexCommParam() const;
    unsigned short objDicIndexMapping() const;

private:
    int writeNoOfMappingEntries(unsigned char count) const;
    int writePdoMappingDisabled() const;
    int writePDOMappingEntry(unsigned int mapping, signed char position) const;
    static unsigned short objDicIndexFromMappingEntry(unsigned int mapping) { return static_cast<unsigned short>(mapping >> 16); }
    static unsigned char objDicSubIndexFromMappingEntry(unsigned int mapping) { return static_cast<unsigned char>(mapping >> 8); }
    int read(unsigned short index, unsigned char subIndex, void* data, unsigned short size, bool byteOrder) const;
    int write(unsigned short index, unsigned char subIndex, const void* data, unsigned short size, bool byteOrder) const;

    CCANopenBus* m_bus;
    unsigned char m_currentNodeId = 0;
    unsigned char m_futureNodeId = 0;
    unsigned char m_logicalDeviceIndex = 0;
    CCobId m_cobId;
    IPDO::ePdoType m_type;
    unsigned char m_pdoNumber;
};

} // namespace Zub
