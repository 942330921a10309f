// What a remote PDO uses of the logical device that owns it and of the
// node's process data image. The logical device and the image's entries
// implement these, so the PDO classes stay free of both.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/parlo_export.h"

namespace Zub {

class CRemoteNode;

// One value of the node's process data image as a PDO sees it.
class PARLO_EXPORT IPdoProcessData
{
public:
    virtual unsigned char getDataSize() const = 0;
    virtual unsigned short getObjDicIndex() const = 0;
    virtual unsigned short getObjDicSub() const = 0;
    // The value in CANopen byte order, getDataSize() bytes.
    virtual const char* data() const = 0;
    // Written by the master and not transmitted yet.
    virtual bool changed() const = 0;
    virtual void setTransmitted() = 0;
    // Stores getDataSize() bytes from src; true when they differ from the value.
    virtual bool writeReceivedProcessData(const void* src) = 0;

protected:
    // Owned by the image, never deleted through this interface.
    ~IPdoProcessData() = default;
};

// The owner of a remote PDO: the logical device.
class PARLO_EXPORT IPdoHost
{
public:
    // The remote node hosting the PDO: its id, SDO client, bus and data-access
    // lock. Null until the logical device has one.
    virtual CRemoteNode* pdoNode() const = 0;
    virtual unsigned char logicalDeviceIndex() const = 0;
    // The logical device's SDO access (index mapping of its profile range).
    virtual int readObjDicEntry(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                eEndianHandling endian) = 0;
    virtual int writeObjDicEntry(const void* data, unsigned short size, unsigned short index,
                                 unsigned char subIndex, eEndianHandling endian) = 0;
    // The image entry of an object, filed when absent: an output entry for
    // an RxPDO, an input entry for a TxPDO. Null when there is no image.
    virtual IPdoProcessData* pdoProcessData(unsigned char size, unsigned short index, unsigned char subIndex,
                                            bool output) = 0;
    // The image lock, held while a whole frame is copied into or out of it.
    virtual void beginPdoDataAccess() const = 0;
    virtual void endPdoDataAccess() const = 0;
    // A received value changed: the remote device's handleProcDataChange.
    virtual void pdoDataChanged(unsigned short index, unsigned char subIndex) = 0;

protected:
    // Not deleted through this interface.
    ~IPdoHost() = default;
};

} // namespace Zub
