// One function block of a CiA 404 device as the master sees it: its kind,
// data type, device and listener, and the two ways its operations reach the
// node's objects. Typed access builds the index from the block's data type
// and the low twelve bits of the REAL32 index and takes the value in the form
// of that type (float for REAL32, int for the integer types); raw access
// moves bytes. Either goes through the process data image (while the node is
// operational and the object mapped; writes are sent at once) or by SDO.
// Channels are 0-based; channel n is sub-index n + 1.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds404/DS404Types.h"
#include "parlo/sdo/SDOClient.h"

#include <memory>

namespace Zub {

class CDS404MeasurementDevice;
class CDS404FunctionBlockPrivate;
class IEventListener;

class PARLO_EXPORT CDS404FunctionBlock
{
public:
    // Data type 8000h is logged; its typed accesses move nothing.
    CDS404FunctionBlock(eDS404FunctionBlockId id, CDS404MeasurementDevice* device, eProfileDataTypes dataType);
    virtual ~CDS404FunctionBlock();
    CDS404FunctionBlock(const CDS404FunctionBlock&) = delete;
    CDS404FunctionBlock& operator=(const CDS404FunctionBlock&) = delete;

    // Only the pointer of the block's data type is used; -22 when it is
    // null (no bus access), 0 for INTEGER24 blocks.
    virtual int accessDeviceData(int* intValue, float* floatValue, unsigned short real32Index,
                                 unsigned char subIndex, bool processData, eDataAccessType access);
    virtual int accessDeviceData(void* data, unsigned short size, unsigned short index, unsigned char subIndex,
                                 bool processData, eDataAccessType access);
    // A changed object of this block arrived in a PDO; nothing here.
    virtual void handleProcDataChange(unsigned short index, unsigned char subIndex);

    eDS404FunctionBlockId getFunctionBlockType() const;
    eProfileDataTypes getDataType() const;
    // May be replaced or cleared (null) at any time, from any thread.
    void setEventListener(IEventListener* listener);
    // The listener's deviceEvent with (channel << 8) | id, channel being
    // subIndex - 1 taken to 8 bits; nothing without a listener.
    void emitEvent(unsigned char subIndex, int eventId);

protected:
    explicit CDS404FunctionBlock(std::unique_ptr<CDS404FunctionBlockPrivate> d);
    CDS404FunctionBlockPrivate* d_func() const { return d.get(); }
    CDS404MeasurementDevice* device() const;

    // Logs a channel above DS404_CHANNEL_MAX; -22 for a channel at or beyond
    // count when counted, else 0.
    int checkChannel(unsigned char channel, bool counted) const;
    // The typed or raw access of a channel's sub-index, after checkChannel.
    int accessChannel(unsigned char channel, bool counted, int* intValue, float* floatValue,
                      unsigned short real32Index, bool processData, eDataAccessType access);
    int accessChannel(unsigned char channel, bool counted, void* data, unsigned short size, unsigned short index,
                      bool processData, eDataAccessType access);
    unsigned char channels() const;

private:
    std::unique_ptr<CDS404FunctionBlockPrivate> d;
};

} // namespace Zub
