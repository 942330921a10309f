/*
 * Joins three groups of analog inputs of the coupler into one run of channel numbers. init reads
 * the size of each group, and readInput uses these sizes to turn a channel into an object and
 * sub-index, so init has to succeed before channels can be relied on. Sizes and channel count sit
 * in one private object shared with the base class and are accessed under the device-access lock.
 */
#include "parlo/driver/ds401/BeckhoffAnalogInFunctionality.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/PreopSdoTimeout.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/profiles/ProfileData.h"
#include "parlo/profiles/ds401/DS401Functionality_p.h"
#include "zub/ErrorCodes.h"

#include <iostream>

namespace Zub {

namespace {

constexpr unsigned short OBJ_STANDARD = 0x6401;
constexpr unsigned short OBJ_FIVE_BYTE = 0x2A00;
constexpr unsigned short OBJ_SIX_BYTE = 0x2C00;
constexpr unsigned short SPECIAL_VALUE_SIZE = 8;

} // namespace

// Extends the base class's private data, so the channel count set by init is the same one the
// generic code holds.
class CBeckhoffAnalogInFunctionalityPrivate : public CDS401AnalogIOFunctionalityPrivate
{
public:
    explicit CBeckhoffAnalogInFunctionalityPrivate(CLogicalDevice* device)
        : CDS401AnalogIOFunctionalityPrivate(device, DS401_ANALOG_INPUTS, DS401_ANALOG_ACCESS_16BIT, 0)
    {
    }

    // As the coupler reports them; only the low bytes count.
    unsigned int standard = 0;
    unsigned int fiveByte = 0;
    unsigned int sixByte = 0;
};

CBeckhoffAnalogInFunctionality::CBeckhoffAnalogInFunctionality(CLogicalDevice* device)
    : CDS401AnalogInFunctionality(std::make_unique<CBeckhoffAnalogInFunctionalityPrivate>(device))
{
}

CBeckhoffAnalogInFunctionality::~CBeckhoffAnalogInFunctionality() = default;

CBeckhoffAnalogInFunctionalityPrivate* CBeckhoffAnalogInFunctionality::d_func() const
{
    // The cast holds because the constructor hands the base class an object of exactly this type.
    return static_cast<CBeckhoffAnalogInFunctionalityPrivate*>(CDS401AnalogInFunctionality::d_func());
}

int CBeckhoffAnalogInFunctionality::init()
{
    CLogicalDevice* device = logicalDevice();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    CLogicalDeviceAccessGuard guard(device);
    CBeckhoffAnalogInFunctionalityPrivate* d = d_func();
    // Cleared first, so that a group not reached after a failure counts as empty and not with its
    // size from an earlier run.
    d->standard = d->fiveByte = d->sixByte = 0;
    int result = 0;
    {
        // The inner block limits the time-out to these reads; it ends before the result is
        // reported.
        CPreopSdoTimeout timeout(device->CANopenNode());
        const unsigned short objects[3] = {OBJ_STANDARD, OBJ_FIVE_BYTE, OBJ_SIX_BYTE};
        unsigned int* counts[3] = {&d->standard, &d->fiveByte, &d->sixByte};
        for (int i = 0; i < 3 && result == 0; ++i)
            result = device->readObjDicEntry(counts[i], 4, objects[i], 0, ENDIAN_CANOPEN);
        // Also computed after a failure, from the groups read until then. Sizes 4, 2 and 3 give 9
        // channels.
        d->channels = static_cast<unsigned char>((d->standard & 0xFF) + (d->fiveByte & 0xFF) + (d->sixByte & 0xFF));
    }
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    std::cout << "CBeckhoffAnalogInFunctionality::init() Channels: " << static_cast<unsigned int>(d->channels)
              << " m_NoOfChannels_H2A00_5BYTE: " << d->fiveByte << " m_NoOfChannels_H2C00_6BYTE: " << d->sixByte
              << std::endl;
    return 0;
}

int CBeckhoffAnalogInFunctionality::readInput(unsigned char channel, double& value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    const CBeckhoffAnalogInFunctionalityPrivate* d = d_func();
    if (channel >= d->channels)
        return -ZUB_ERR_PARAM_RANGE;
    const unsigned int standard = d->standard & 0xFF;
    const unsigned int fiveByte = d->fiveByte & 0xFF;
    // Standard channels come first, so their number is already the one the generic code expects.
    if (channel < standard)
        return CDS401AnalogInFunctionality::readInput(channel, value);
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    const bool inFiveByteGroup = channel < standard + fiveByte;
    const unsigned short index = inFiveByteGroup ? OBJ_FIVE_BYTE : OBJ_SIX_BYTE;
    // Sub-indices start again at 1 in each group. With sizes 4, 2 and 3, channel 5 is sub 5 - 4 +
    // 1 = 2 of 2A00h and channel 7 is sub 7 - 4 - 2 + 1 = 2 of 2C00h.
    const unsigned int sub = inFiveByteGroup ? channel - standard + 1 : channel - standard - fiveByte + 1;
    unsigned char raw[SPECIAL_VALUE_SIZE] = {};
    const int result = device->readProcData(raw, SPECIAL_VALUE_SIZE, index, static_cast<unsigned char>(sub),
                                            ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    value = static_cast<double>(ProfileData::unsignedFromBytes(raw, SPECIAL_VALUE_SIZE));
    return 0;
}

unsigned int CBeckhoffAnalogInFunctionality::standardChannels() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    // The full value as read, not just the low byte used for numbering: a reported 0104h gives 260
    // here but counts as 4 channels in readInput.
    return d_func()->standard;
}

unsigned int CBeckhoffAnalogInFunctionality::fiveByteChannels() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return d_func()->fiveByte;
}

unsigned int CBeckhoffAnalogInFunctionality::sixByteChannels() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return d_func()->sixByte;
}

} // namespace Zub
