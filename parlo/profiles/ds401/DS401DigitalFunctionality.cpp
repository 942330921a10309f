/*
 * Reads and writes groups of digital lines through the logical device, with an input and an output
 * class on one base. The private data holds the line count, the granularity and the base index;
 * the last two together decide which object is addressed and how many bytes move. init probes the
 * node and sets all three, while the longer constructors of the derived classes take lines and
 * granularity from the caller. Transfers take the guard, pass prepareAccess and build the index
 * with objectIndex or from the base index. Methods called with the guard held take it again, so it
 * must allow nesting on one thread.
 */
#include "parlo/profiles/ds401/DS401DigitalFunctionality.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/PreopSdoTimeout.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/profiles/ProfileData.h"
#include "parlo/profiles/ds401/DS401Functionality_p.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {

// Position in these tables means width: 8, 16, 32 bits. probeLines pairs them with
// PROBED_GRANULARITIES by position and applyGranularity picks bases by the same order, so all
// three must be kept in step.
constexpr unsigned short INPUT_OBJECTS[3] = {0x6000, 0x6100, 0x6120};
constexpr unsigned short OUTPUT_OBJECTS[3] = {0x6200, 0x6300, 0x6320};
constexpr eDigIoGranularity PROBED_GRANULARITIES[3] = {DS401_DIG_GRANULARITY_8, DS401_DIG_GRANULARITY_16,
                                                       DS401_DIG_GRANULARITY_32};
constexpr unsigned char ALL_WIDTHS = DS401_DIG_GRANULARITY_8 | DS401_DIG_GRANULARITY_16 | DS401_DIG_GRANULARITY_32;
constexpr unsigned short OBJ_INPUT = 0x6000;
// These are the indexes of the 8-bit objects. objectIndex keeps only the low byte and takes the
// rest from the base index in use.
constexpr unsigned short OBJ_POLARITY = 0x6202;
constexpr unsigned short OBJ_ERROR_MODE = 0x6206;
constexpr unsigned short OBJ_ERROR_VALUE = 0x6207;
constexpr unsigned short OBJ_FILTER_MASK = 0x6208;

std::unique_ptr<CDS401DigIOFunctionalityPrivate> digitalPrivate(CLogicalDevice* device, eDS401FunctionalityId id,
                                                                unsigned char supported, unsigned short lines,
                                                                unsigned short baseIndex)
{
    auto d = std::make_unique<CDS401DigIOFunctionalityPrivate>(device, id, supported, lines);
    d->baseIndex = baseIndex;
    return d;
}

} // namespace

// The granularity argument is ignored: setAccessGranularity is pure virtual at this level and the
// index tables belong to the derived classes. The base index stays 0 until one of them applies a
// width.
CDS401DigIOFunctionality::CDS401DigIOFunctionality(CLogicalDevice* device, unsigned char supportedGranularities,
                                                   eDigIoGranularity, unsigned short lines,
                                                   eDS401FunctionalityId id)
    : CDS401Functionality(digitalPrivate(device, id, supportedGranularities, lines, 0))
{
}

CDS401DigIOFunctionality::CDS401DigIOFunctionality(CLogicalDevice* device, eDS401FunctionalityId id)
    : CDS401Functionality(digitalPrivate(device, id, DS401_DIG_GRANULARITY_8, 0, 0))
{
}

CDS401DigIOFunctionality::CDS401DigIOFunctionality(std::unique_ptr<CDS401DigIOFunctionalityPrivate> d)
    : CDS401Functionality(std::move(d))
{
}

CDS401DigIOFunctionality::~CDS401DigIOFunctionality() = default;

// Valid only because every constructor here passes a CDS401DigIOFunctionalityPrivate to the base;
// the cast itself checks nothing.
CDS401DigIOFunctionalityPrivate* CDS401DigIOFunctionality::d_func() const
{
    return static_cast<CDS401DigIOFunctionalityPrivate*>(CDS401Functionality::d_func());
}

int CDS401DigIOFunctionality::init()
{
    return 0;
}

unsigned short CDS401DigIOFunctionality::getNoOfIoLines() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return d_func()->lines;
}

// Partly filled groups count as whole channels: 20 lines make 3 channels at 8 bits, 2 at 16 and 1
// at 32. The count depends on the granularity, so changing the width also changes which channel
// numbers are valid.
unsigned char CDS401DigIOFunctionality::getNoOfChannels() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    const unsigned int lines = d_func()->lines;
    switch (d_func()->granularity) {
    case DS401_DIG_GRANULARITY_1: return static_cast<unsigned char>(lines);
    case DS401_DIG_GRANULARITY_8: return static_cast<unsigned char>((lines + 7) / 8);
    case DS401_DIG_GRANULARITY_16: return static_cast<unsigned char>((lines + 15) / 16);
    case DS401_DIG_GRANULARITY_32: return static_cast<unsigned char>((lines + 31) / 32);
    default:
        PARLO_CHECK(false, "0");
        return 0;
    }
}

eDigIoGranularity CDS401DigIOFunctionality::getAccessGranularity() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return d_func()->granularity;
}

bool CDS401DigIOFunctionality::isGranularitySupported(eDigIoGranularity granularity) const
{
    const unsigned int bits = static_cast<unsigned int>(granularity);
    // Every requested bit must be in the set. With all widths the set is 2 | 4 | 8 = 14, so 4
    // passes and 1 does not. Zero needs its own test because the mask comparison alone would
    // accept it.
    return bits != 0 && (d_func()->supported & bits) == bits;
}

unsigned short CDS401DigIOFunctionality::baseIndex() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return d_func()->baseIndex;
}

// Sets granularity and base index under one guard, because objectSize follows the first and
// objectIndex the second, and a transfer needs both to match. The support test comes before any
// write, so a width outside the set leaves the old pair in use. The line count is not touched: 32
// lines go from 4 channels to 2 when the width changes from 8 to 16 bits.
int CDS401DigIOFunctionality::applyGranularity(eDigIoGranularity granularity, const unsigned short (&bases)[3])
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    PARLO_CHECK(granularity != DS401_DIG_GRANULARITY_1, "AccessGranularity != DS401_DIG_GRANULARITY_1");
    if (!isGranularitySupported(granularity))
        return -ZUB_ERR_DEVICE_NOT_SUPPORTED;
    CDS401DigIOFunctionalityPrivate* d = d_func();
    d->granularity = granularity;
    switch (granularity) {
    case DS401_DIG_GRANULARITY_1: return -ZUB_ERR_DEVICE_NOT_SUPPORTED;
    case DS401_DIG_GRANULARITY_8: d->baseIndex = bases[0]; break;
    case DS401_DIG_GRANULARITY_16: d->baseIndex = bases[1]; break;
    case DS401_DIG_GRANULARITY_32: d->baseIndex = bases[2]; break;
    default: break;
    }
    return 0;
}

// Takes the first object the node has, smallest width first. Only a missing object moves the
// search on; any other failure ends it and leaves lines and granularity as they were.
int CDS401DigIOFunctionality::probeLines(const unsigned short (&objects)[3])
{
    CLogicalDevice* device = logicalDevice();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    CLogicalDeviceAccessGuard guard(device);
    CPreopSdoTimeout timeout(device->CANopenNode());
    for (int i = 0; i < 3; ++i) {
        unsigned char count = 0;
        const int result = device->readObjDicEntry(&count, 1, objects[i], 0, ENDIAN_CANOPEN);
        if (result == -ZUB_ERR_SDO_NO_OBJECT)
            continue;
        if (result == 0) {
            const eDigIoGranularity candidate = PROBED_GRANULARITIES[i];
            // Goes through the virtual method so that the derived class supplies its own base
            // table; the guard is already held and is taken again there.
            setAccessGranularity(candidate);
            // The enum values are 2, 4 and 8, so times 4 they give the lines per object: 8, 16 and
            // 32. A count of 3 on the 16-bit object gives 4 * 3 * 4 = 48 lines, which
            // getNoOfChannels turns back into 3 channels. The largest result, 8 * 255 * 4 = 8160,
            // fits the 16-bit field.
            d_func()->lines = static_cast<unsigned short>(candidate * count * 4);
        }
        return result;
    }
    return -ZUB_ERR_SDO_NO_OBJECT;
}

// A channel equal to the count is refused without a log entry, and one above it is also logged.
// Since a passing channel is at most 254, the sub-index channel + 1 stays within 8 bits.
int CDS401DigIOFunctionality::checkChannel(unsigned char channel) const
{
    const unsigned char channels = getNoOfChannels();
    PARLO_CHECK(channel <= channels, "Channel <= NoOfChannels");
    return channel >= channels ? -ZUB_ERR_PARAM_RANGE : 0;
}

// Common gate of the transfers, called with the guard held. Callers must stop on a negative result
// and also on size 0, which is returned as success without testing the device pointer.
int CDS401DigIOFunctionality::prepareAccess(unsigned char channel, bool logOneBit, unsigned char& size) const
{
    // Cleared first so that size is defined on each early return.
    size = 0;
    const int check = checkChannel(channel);
    if (check < 0)
        return check;
    if (d_func()->granularity == DS401_DIG_GRANULARITY_1) {
        // Output accesses ask for the log entry and input accesses do not; both get the same
        // error.
        if (logOneBit)
            PARLO_CHECK(false, "m_AccessGranularity != DS401_DIG_GRANULARITY_1");
        return -ZUB_ERR_DEVICE_NOT_SUPPORTED;
    }
    size = objectSize();
    return size == 0 || logicalDevice() != nullptr ? 0 : -ZUB_ERR_EINVAL;
}

// Moves an 8-bit object to the width in use: 0x6206 with base 0x6300 gives 0x06 | 0x6300 = 0x6306,
// and with base 0x6320 gives 0x6326. The OR works as an addition because the low bytes used with
// it share no bits with the bases.
unsigned short CDS401DigIOFunctionality::objectIndex(unsigned short object8) const
{
    return static_cast<unsigned short>((object8 & 0xFFu) | d_func()->baseIndex);
}

unsigned char CDS401DigIOFunctionality::objectSize() const
{
    switch (d_func()->granularity) {
    case DS401_DIG_GRANULARITY_8: return 1;
    case DS401_DIG_GRANULARITY_16: return 2;
    case DS401_DIG_GRANULARITY_32: return 4;
    default: return 0;
    }
}

// With 0 lines there are 0 channels, so each access returns the range error until init has found
// an object.
CDS401DigInFunctionality::CDS401DigInFunctionality(CLogicalDevice* device)
    : CDS401DigIOFunctionality(digitalPrivate(device, DS401_DIGITAL_INPUTS, ALL_WIDTHS, 0, OBJ_INPUT))
{
}

CDS401DigInFunctionality::CDS401DigInFunctionality(CLogicalDevice* device, unsigned char supportedGranularities,
                                                   eDigIoGranularity granularity, unsigned short lines)
    : CDS401DigIOFunctionality(digitalPrivate(device, DS401_DIGITAL_INPUTS, supportedGranularities, lines, OBJ_INPUT))
{
    // Called here because the base constructor cannot reach this override. If the width is not in
    // the supported set, the 8-bit default and OBJ_INPUT stay in effect.
    setAccessGranularity(granularity);
}

CDS401DigInFunctionality::~CDS401DigInFunctionality() = default;

int CDS401DigInFunctionality::init()
{
    return probeLines(INPUT_OBJECTS);
}

int CDS401DigInFunctionality::setAccessGranularity(eDigIoGranularity granularity)
{
    return applyGranularity(granularity, INPUT_OBJECTS);
}

// If prepareAccess refuses the access, value is left alone; once the read has been tried, value is
// overwritten whatever the result, so callers must check the return code before using it.
int CDS401DigInFunctionality::readDigInObjDicEntry(unsigned short object8, unsigned char channel, unsigned int& value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    unsigned char size = 0;
    const int prepared = prepareAccess(channel, false, size);
    if (prepared < 0 || size == 0)
        return prepared;
    // Zeroed so that the conversion after a failed read has defined bytes to work on.
    unsigned char raw[4] = {};
    const int result = device->readProcData(raw, size, objectIndex(object8), static_cast<unsigned char>(channel + 1),
                                            ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    value = static_cast<unsigned int>(ProfileData::unsignedFromBytes(raw, size));
    return result;
}

int CDS401DigInFunctionality::readInput(unsigned char channel, unsigned int& value)
{
    return readDigInObjDicEntry(OBJ_INPUT, channel, value);
}

// Reports the whole group, not a single line: sub-index 2 is channel 1 and gives the code (1 << 8)
// | 1 = 257. Which lines changed has to be found by reading the channel.
void CDS401DigInFunctionality::handleInputChange(unsigned short, unsigned char subIndex)
{
    emitEvent(subIndex, DS401_EVENT_INPUT_CHANGED);
}

CDS401DigOutFunctionality::CDS401DigOutFunctionality(CLogicalDevice* device)
    : CDS401DigIOFunctionality(
          digitalPrivate(device, DS401_DIGITAL_OUTPUTS, ALL_WIDTHS, 0, DS401Objects::OBJ_OUTPUT))
{
}

CDS401DigOutFunctionality::CDS401DigOutFunctionality(CLogicalDevice* device,
                                                     unsigned char supportedGranularities,
                                                     eDigIoGranularity granularity,
                                                     unsigned short lines)
    : CDS401DigIOFunctionality(digitalPrivate(device, DS401_DIGITAL_OUTPUTS, supportedGranularities,
                                              lines, DS401Objects::OBJ_OUTPUT))
{
    // Replaces the default width and base index with the caller's choice; a width outside the
    // supported set changes neither.
    setAccessGranularity(granularity);
}

CDS401DigOutFunctionality::~CDS401DigOutFunctionality() = default;

int CDS401DigOutFunctionality::init()
{
    return probeLines(OUTPUT_OBJECTS);
}

int CDS401DigOutFunctionality::setAccessGranularity(eDigIoGranularity granularity)
{
    return applyGranularity(granularity, OUTPUT_OBJECTS);
}

// Single path for the output values and the four configuration objects, so the channel check,
// width and index rule are the same for all of them. The value covers the channel's whole group of
// lines, so to change one line the caller must supply the other bits too.
int CDS401DigOutFunctionality::writeDigOutObjDicEntry(unsigned short object8, unsigned char channel,
                                                      unsigned int value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    unsigned char size = 0;
    const int prepared = prepareAccess(channel, true, size);
    if (prepared < 0 || size == 0)
        return prepared;
    // Needs no initial value, as only the first size bytes are filled and sent.
    unsigned char raw[4];
    ProfileData::bytesFromValue(value, raw, size);
    return device->writeProcData(raw, size, objectIndex(object8), static_cast<unsigned char>(channel + 1),
                                 TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
}

int CDS401DigOutFunctionality::writeOutput(unsigned char channel, unsigned int value)
{
    return writeDigOutObjDicEntry(DS401Objects::OBJ_OUTPUT, channel, value);
}

int CDS401DigOutFunctionality::readOutput(unsigned char channel, unsigned int& value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    unsigned char size = 0;
    const int prepared = prepareAccess(channel, true, size);
    if (prepared < 0 || size == 0)
        return prepared;
    unsigned char raw[4] = {};
    // The base index is used directly, without objectIndex, because it already is the output
    // object of the current width.
    const int result = device->readProcData(raw, size, d_func()->baseIndex, static_cast<unsigned char>(channel + 1),
                                            ENDIAN_CANOPEN, TRANSFER_MODE_PROCESS_IMAGE);
    value = static_cast<unsigned int>(ProfileData::unsignedFromBytes(raw, size));
    return result;
}

// This and the three writers below pass the 8-bit index and leave the width to objectIndex: at 32
// bits, polarity goes to 0x02 | 0x6320 = 0x6322.
int CDS401DigOutFunctionality::writePolarity(unsigned char channel, unsigned int value)
{
    return writeDigOutObjDicEntry(OBJ_POLARITY, channel, value);
}

int CDS401DigOutFunctionality::writeErrMode(unsigned char channel, unsigned int value)
{
    return writeDigOutObjDicEntry(OBJ_ERROR_MODE, channel, value);
}

int CDS401DigOutFunctionality::writeErrOutput(unsigned char channel, unsigned int value)
{
    return writeDigOutObjDicEntry(OBJ_ERROR_VALUE, channel, value);
}

int CDS401DigOutFunctionality::writeFilterMask(unsigned char channel, unsigned int value)
{
    return writeDigOutObjDicEntry(OBJ_FILTER_MASK, channel, value);
}

} // namespace Zub
