/*
 * Reads and writes a node's analog channels through its logical device, with an input and an
 * output class sharing one base. Their init probes the node for a channel count, which is kept in
 * the private data; until a count is probed or given at construction, the channel check refuses
 * every access. Each transfer takes the device guard, lets prepareAccess check the channel and
 * choose the byte count, and then addresses base + access type at sub-index channel + 1. The
 * access type is fixed at construction, so the probe changes only the count.
 */
#include "parlo/profiles/ds401/DS401AnalogFunctionality.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/LogicalDevice.h"
#include "parlo/device/PreopSdoTimeout.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/profiles/ProfileData.h"
#include "parlo/profiles/ds401/DS401Functionality_p.h"
#include "zub/ErrorCodes.h"

namespace Zub {

namespace {

// The numeric access type is added to these bases, so the enum values double as index offsets:
// type 1 (16 bits) gives 0x6401 for inputs and 0x6411 for outputs.
constexpr unsigned short ANALOG_INPUT_BASE = 0x6400;
constexpr unsigned short ANALOG_OUTPUT_BASE = 0x6410;
constexpr const char* CHANNEL_ASSERTION = "Channel <= this->getNoOfChannels()";

std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> analogPrivate(CLogicalDevice* device, eDS401FunctionalityId id,
                                                                  eAnalogIoAccessType type, unsigned char channels)
{
    return std::make_unique<CDS401AnalogIOFunctionalityPrivate>(device, id, type, channels);
}

} // namespace

CDS401AnalogIOFunctionality::CDS401AnalogIOFunctionality(CLogicalDevice* device, eAnalogIoAccessType accessType,
                                                         unsigned char channels, eDS401FunctionalityId id)
    : CDS401Functionality(analogPrivate(device, id, accessType, channels))
{
}

CDS401AnalogIOFunctionality::CDS401AnalogIOFunctionality(CLogicalDevice* device, eDS401FunctionalityId id)
    : CDS401AnalogIOFunctionality(device, DS401_ANALOG_ACCESS_16BIT, 0, id)
{
}

CDS401AnalogIOFunctionality::CDS401AnalogIOFunctionality(std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> d)
    : CDS401Functionality(std::move(d))
{
}

CDS401AnalogIOFunctionality::~CDS401AnalogIOFunctionality() = default;

// The cast is unchecked. It holds because every constructor of this class hands the base a
// CDS401AnalogIOFunctionalityPrivate; a new constructor must not use the base's (device, id) form,
// which creates the plain private type.
CDS401AnalogIOFunctionalityPrivate* CDS401AnalogIOFunctionality::d_func() const
{
    return static_cast<CDS401AnalogIOFunctionalityPrivate*>(CDS401Functionality::d_func());
}

int CDS401AnalogIOFunctionality::init()
{
    return 0;
}

// Read without the guard, unlike the channel count: nothing here writes the access type after
// construction.
eAnalogIoAccessType CDS401AnalogIOFunctionality::accessType() const
{
    return d_func()->accessType;
}

unsigned char CDS401AnalogIOFunctionality::getNoOfChannels() const
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return d_func()->channels;
}

void CDS401AnalogIOFunctionality::setNoOfChannels(unsigned char channels)
{
    CLogicalDeviceAccessGuard guard(logicalDevice());
    d_func()->channels = channels;
}

// Tries the three widths in turn and skips only objects the node reports as missing. With just a
// 16-bit object of 4 channels, offset 0 is skipped, offset 1 answers and the count becomes 4. If
// all three are missing, the previous count stays.
int CDS401AnalogIOFunctionality::probeChannels(unsigned short base)
{
    CLogicalDevice* device = logicalDevice();
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    CLogicalDeviceAccessGuard guard(device);
    // Lives for the whole loop, so it covers all three reads, and is destroyed before the guard
    // because it is declared after it.
    CPreopSdoTimeout timeout(device->CANopenNode());
    for (unsigned short offset = 0; offset < 3; ++offset) {
        unsigned char count = 0;
        const int result = device->readObjDicEntry(&count, 1, static_cast<unsigned short>(base + offset), 0,
                                                   ENDIAN_CANOPEN);
        if (result == -ZUB_ERR_SDO_NO_OBJECT)
            continue;
        // A failure other than a missing object clears the count, so later accesses are refused
        // rather than checked against an outdated number.
        d_func()->channels = result == 0 ? count : 0;
        return result;
    }
    return -ZUB_ERR_SDO_NO_OBJECT;
}

// The two limits differ by one. With 4 channels, channel 3 passes, 4 is refused without a log
// entry, and 5 is logged and refused. A passing channel is at most 254, so the callers' channel +
// 1 cannot wrap in the 8-bit sub-index.
int CDS401AnalogIOFunctionality::checkChannel(unsigned char channel, const char* assertion) const
{
    const unsigned char channels = d_func()->channels;
    PARLO_CHECK(channel <= channels, assertion);
    return channel >= channels ? -ZUB_ERR_PARAM_RANGE : 0;
}

// Common gate of the three transfers, called with the guard held. The channel is checked first, so
// a bad channel on a float object reports the range error. The null check on the device comes
// last, but still before the callers dereference it; they must return on any negative result.
int CDS401AnalogIOFunctionality::prepareAccess(unsigned char channel, int otherTypeError, unsigned char& size) const
{
    const int check = checkChannel(channel, CHANNEL_ASSERTION);
    if (check < 0)
        return check;
    if (accessType() == DS401_ANALOG_ACCESS_FLOAT) {
        PARLO_CHECK(false, "0");
        return -ZUB_ERR_DEVICE_NOT_SUPPORTED;
    }
    size = valueSize();
    if (size == 0)
        return otherTypeError;
    return logicalDevice() != nullptr ? 0 : -ZUB_ERR_EINVAL;
}

unsigned char CDS401AnalogIOFunctionality::valueSize() const
{
    switch (accessType()) {
    case DS401_ANALOG_ACCESS_8BIT: return 1;
    case DS401_ANALOG_ACCESS_16BIT: return 2;
    case DS401_ANALOG_ACCESS_32BIT: return 4;
    default: return 0;
    }
}

CDS401AnalogInFunctionality::CDS401AnalogInFunctionality(CLogicalDevice* device)
    : CDS401AnalogIOFunctionality(analogPrivate(device, DS401_ANALOG_INPUTS, DS401_ANALOG_ACCESS_16BIT, 0))
{
}

CDS401AnalogInFunctionality::CDS401AnalogInFunctionality(CLogicalDevice* device, eAnalogIoAccessType accessType,
                                                         unsigned char channels)
    : CDS401AnalogIOFunctionality(analogPrivate(device, DS401_ANALOG_INPUTS, accessType, channels))
{
}

CDS401AnalogInFunctionality::CDS401AnalogInFunctionality(std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> d)
    : CDS401AnalogIOFunctionality(std::move(d))
{
}

CDS401AnalogInFunctionality::~CDS401AnalogInFunctionality() = default;

int CDS401AnalogInFunctionality::init()
{
    return probeChannels(ANALOG_INPUT_BASE);
}

int CDS401AnalogInFunctionality::readInput(unsigned char channel, double& value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    unsigned char size = 0;
    // An unknown access type is reported as not supported here, whereas the output methods pass
    // the invalid-argument code.
    const int prepared = prepareAccess(channel, -ZUB_ERR_DEVICE_NOT_SUPPORTED, size);
    if (prepared < 0)
        return prepared;
    // Zeroed because the bytes are converted even if the read fails. When prepareAccess refuses,
    // value is left untouched.
    unsigned char raw[4] = {};
    const int result = device->readProcData(raw, size, static_cast<unsigned short>(ANALOG_INPUT_BASE + accessType()),
                                            static_cast<unsigned char>(channel + 1), ENDIAN_CANOPEN,
                                            TRANSFER_MODE_PROCESS_IMAGE);
    value = ProfileData::signedFromBytes(raw, size);
    return result;
}

// The index is not needed, since the sub-index alone identifies the channel: sub-index 3 is
// channel 2 and is reported as (2 << 8) | 1 = 513.
void CDS401AnalogInFunctionality::handleInputChange(unsigned short, unsigned char subIndex)
{
    emitEvent(subIndex, DS401_EVENT_INPUT_CHANGED);
}

CDS401AnalogOutFunctionality::CDS401AnalogOutFunctionality(CLogicalDevice* device)
    : CDS401AnalogIOFunctionality(analogPrivate(device, DS401_ANALOG_OUTPUTS, DS401_ANALOG_ACCESS_16BIT, 0))
{
}

CDS401AnalogOutFunctionality::CDS401AnalogOutFunctionality(CLogicalDevice* device, eAnalogIoAccessType accessType,
                                                           unsigned char channels)
    : CDS401AnalogIOFunctionality(analogPrivate(device, DS401_ANALOG_OUTPUTS, accessType, channels))
{
}

CDS401AnalogOutFunctionality::CDS401AnalogOutFunctionality(std::unique_ptr<CDS401AnalogIOFunctionalityPrivate> d)
    : CDS401AnalogIOFunctionality(std::move(d))
{
}

CDS401AnalogOutFunctionality::~CDS401AnalogOutFunctionality() = default;

int CDS401AnalogOutFunctionality::init()
{
    return probeChannels(ANALOG_OUTPUT_BASE);
}

int CDS401AnalogOutFunctionality::writeOutput(unsigned char channel, double value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    unsigned char size = 0;
    const int prepared = prepareAccess(channel, -ZUB_ERR_EINVAL, size);
    if (prepared < 0)
        return prepared;
    unsigned char raw[4];
    // The fraction is dropped before the narrowing: -2.7 becomes -2, and a 16-bit object receives
    // the low two bytes of its two's complement form, 0xFFFE.
    ProfileData::bytesFromValue(static_cast<std::uint32_t>(ProfileData::truncateToInt32(value)), raw, size);
    return device->writeProcData(raw, size, static_cast<unsigned short>(ANALOG_OUTPUT_BASE + accessType()),
                                 static_cast<unsigned char>(channel + 1), TRANSMIT_IMMEDIATELY, ENDIAN_CANOPEN);
}

int CDS401AnalogOutFunctionality::readOutput(unsigned char channel, double* value)
{
    CLogicalDevice* device = logicalDevice();
    CLogicalDeviceAccessGuard guard(device);
    unsigned char size = 0;
    const int prepared = prepareAccess(channel, -ZUB_ERR_EINVAL, size);
    if (prepared < 0)
        return prepared;
    // Tested after prepareAccess, so a channel or type error takes precedence over the null
    // pointer.
    if (value == nullptr)
        return -ZUB_ERR_EINVAL;
    unsigned char raw[4] = {};
    const int result = device->readObjDicEntry(raw, size, static_cast<unsigned short>(ANALOG_OUTPUT_BASE + accessType()),
                                               static_cast<unsigned char>(channel + 1), ENDIAN_CANOPEN);
    // Unlike readInput, the caller's value is kept when the read fails. The bytes are taken as
    // unsigned, so 0xFFFE yields 65534.
    if (result == 0)
        *value = static_cast<double>(ProfileData::unsignedFromBytes(raw, size));
    return result;
}

} // namespace Zub
