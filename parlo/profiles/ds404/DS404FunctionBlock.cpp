/*
 * Carries the operations of the function blocks to the node's objects. An operation enters through
 * accessChannel, which checks the channel and turns it into a sub-index, then passes to
 * accessDeviceData; the typed form of that works out index and size and ends in the raw form,
 * which alone talks to the device. In the other direction emitEvent reports changes to the
 * listener. Identity, device and count are fixed at construction, and only the listener can change
 * later.
 */
#include "parlo/profiles/ds404/DS404FunctionBlock.h"

#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ProfileData.h"
#include "parlo/profiles/ds404/DS404FunctionBlock_p.h"
#include "parlo/profiles/ds404/DS404MeasurementDevice.h"
#include "zub/ErrorCodes.h"
#include "zub/EventListener.h"

namespace Zub {

CDS404FunctionBlock::CDS404FunctionBlock(eDS404FunctionBlockId id, CDS404MeasurementDevice* device,
                                         eProfileDataTypes dataType)
    : CDS404FunctionBlock(std::make_unique<CDS404FunctionBlockPrivate>(id, device, dataType, 0))
{
}

CDS404FunctionBlock::CDS404FunctionBlock(std::unique_ptr<CDS404FunctionBlockPrivate> priv)
    : d(std::move(priv))
{
    // The check does not stop construction; a block of this type exists, but its typed accesses
    // take the default branch below.
    PARLO_CHECK(d->dataType != DS404_DATA_TYPE_INT24, "m_DataType != DS404_DATA_TYPE_INT24");
}

CDS404FunctionBlock::~CDS404FunctionBlock() = default;

eDS404FunctionBlockId CDS404FunctionBlock::getFunctionBlockType() const
{
    return d->id;
}

eProfileDataTypes CDS404FunctionBlock::getDataType() const
{
    return d->dataType;
}

CDS404MeasurementDevice* CDS404FunctionBlock::device() const
{
    return d->device;
}

unsigned char CDS404FunctionBlock::channels() const
{
    return d->count;
}

void CDS404FunctionBlock::setEventListener(IEventListener* listener)
{
    d->listener.store(listener);
}

void CDS404FunctionBlock::emitEvent(unsigned char subIndex, int eventId)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the listener in between.
    IEventListener* listener = d->listener.load();
    if (listener == nullptr)
        return;
    listener->deviceEvent(ProfileData::ioEventCode(subIndex, eventId));
}

void CDS404FunctionBlock::handleProcDataChange(unsigned short, unsigned char)
{
}

int CDS404FunctionBlock::accessDeviceData(int* intValue, float* floatValue, unsigned short real32Index,
                                          unsigned char subIndex, bool processData, eDataAccessType access)
{
    // The data type replaces the top four bits: 0x6100 on an INT16 block becomes 0x0100 | 0x7000 =
    // 0x7100.
    const auto index = static_cast<unsigned short>((real32Index & 0x0FFFu) | d->dataType);
    switch (d->dataType) {
    case DS404_DATA_TYPE_REAL32:
        // The integer form on a REAL32 block names no value to move.
        if (!PARLO_CHECK(floatValue != nullptr, "pFloatVal != 0"))
            return -ZUB_ERR_EINVAL;
        return accessDeviceData(floatValue, 4, index, subIndex, processData, access);
    case DS404_DATA_TYPE_INT16: {
        if (!PARLO_CHECK(intValue != nullptr, "pIntVal != 0"))
            return -ZUB_ERR_EINVAL;
        unsigned char raw[2];
        // The buffer is filled for reads too, so the conversion back never works on uninitialised
        // bytes, even when the access fails before storing anything.
        ProfileData::bytesFromValue(static_cast<std::uint32_t>(*intValue), raw, 2);
        // Two bytes are moved, then widened with their sign, so -200 comes back as -200 and not as
        // 65336. The caller's int is rewritten after a write as well, cut to 16 bits.
        const int result = accessDeviceData(raw, 2, index, subIndex, processData, access);
        *intValue = ProfileData::signedFromBytes(raw, 2);
        return result;
    }
    case DS404_DATA_TYPE_INT32:
        if (!PARLO_CHECK(intValue != nullptr, "pIntVal != 0"))
            return -ZUB_ERR_EINVAL;
        return accessDeviceData(intValue, 4, index, subIndex, processData, access);
    default:
        // Neither pointer is touched, so the caller's variable keeps its value.
        return 0;
    }
}

int CDS404FunctionBlock::accessDeviceData(void* data, unsigned short size, unsigned short index,
                                          unsigned char subIndex, bool processData, eDataAccessType access)
{
    CDS404MeasurementDevice* owner = d->device;
    // Tested before the guard is built, because the guard is given the device.
    if (owner == nullptr || data == nullptr)
        return -ZUB_ERR_EINVAL;
    // Held until return, so it covers whichever of the four transfers runs.
    CLogicalDeviceAccessGuard guard(owner);
    if (processData) {
        if (access == DATA_ACCESS_WRITE)
            return owner->writeProcData(data, size, index, subIndex, TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
        return owner->readProcData(data, size, index, subIndex, ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    }
    if (access == DATA_ACCESS_WRITE)
        return owner->writeObjDicEntry(data, size, index, subIndex, ENDIAN_CANOPEN);
    return owner->readObjDicEntry(data, size, index, subIndex, ENDIAN_CANOPEN);
}

int CDS404FunctionBlock::checkChannel(unsigned char channel, bool counted) const
{
    PARLO_CHECK(channel <= DS404_CHANNEL_MAX, "Channel <= DS404_CHANNEL_MAX");
    // Only this test can refuse a channel; the check above it just logs. A count of 4 accepts
    // channels 0 to 3, and a count of 0 refuses every counted access.
    return counted && channel >= d->count ? -ZUB_ERR_EINVAL : 0;
}

int CDS404FunctionBlock::accessChannel(unsigned char channel, bool counted, int* intValue, float* floatValue,
                                       unsigned short real32Index, bool processData, eDataAccessType access)
{
    const int check = checkChannel(channel, counted);
    if (check < 0)
        return check;
    // Sub-index 0 of a CANopen array holds its number of entries, so channel 0 starts at sub-index
    // 1.
    return accessDeviceData(intValue, floatValue, real32Index, static_cast<unsigned char>(channel + 1), processData,
                            access);
}

int CDS404FunctionBlock::accessChannel(unsigned char channel, bool counted, void* data, unsigned short size,
                                       unsigned short index, bool processData, eDataAccessType access)
{
    const int check = checkChannel(channel, counted);
    if (check < 0)
        return check;
    return accessDeviceData(data, size, index, static_cast<unsigned char>(channel + 1), processData, access);
}

} // namespace Zub
