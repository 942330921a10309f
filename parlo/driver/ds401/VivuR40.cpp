/*
 * Builds the device from what the module reports about its own configuration. setupFunctionalities
 * reads one configuration byte, a table turns it into a bit set, and each set bit leads to one
 * functionality being created and initialised. The analog outputs are replaced by a PWM version,
 * whose duty and period writes share writeWord while its read goes to the object dictionary
 * directly.
 */
#include "parlo/driver/ds401/VivuR40.h"

#include "parlo/common/StackDiag.h"
#include "parlo/profiles/ProfileData.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace SysTec {

namespace {

constexpr unsigned short OBJ_CONFIGURATION = 0x2000;
constexpr unsigned short OBJ_PWM_VALUE = 0x6500;
constexpr unsigned short OBJ_PWM_PERIOD = 0x6510;

// Functionality bits of each configuration value: 1 digital inputs, 2 digital
// outputs, 4 analog inputs, 8 analog outputs.
unsigned char functionalityBits(unsigned char configuration)
{
    // Indexed by the configuration value. Value 2 gives 11 = 1 + 2 + 8, everything but analog
    // inputs; value 5 gives 9 = 1 + 8, digital inputs and analog outputs.
    static const unsigned char table[] = {15, 15, 11, 11, 13, 9, 15};
    // The elements are one byte wide, so sizeof equals the number of entries; a wider element type
    // would let the check pass beyond the end.
    return configuration < sizeof table ? table[configuration] : 0;
}

int writeWord(CLogicalDevice* device, unsigned short index, unsigned char channel, unsigned int value)
{
    if (device == nullptr)
        return -ZUB_ERR_EINVAL;
    unsigned char raw[2];
    ProfileData::bytesFromValue(value, raw, 2);
    // Channels count from 0, sub-indices from 1: channel 3 goes to sub-index 4. Callers check the
    // channel first.
    return device->writeProcData(raw, 2, index, static_cast<unsigned char>(channel + 1), TRANSMIT_IMMEDIATELY,
                                 ENDIAN_CANOPEN);
}

} // namespace

CVivuR40::CVivuR40(CRemoteDevice* device)
    : CDS401GenericIoDevice(device)
{
}

CVivuR40::~CVivuR40() = default;

int CVivuR40::setupFunctionalities()
{
    CLogicalDeviceAccessGuard guard(this);
    unsigned char configuration = 0;
    const int result = readObjDicEntry(&configuration, 1, OBJ_CONFIGURATION, 0, ENDIAN_CANOPEN);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    const unsigned char bits = functionalityBits(configuration);
    const eDS401FunctionalityId order[] = {DS401_DIGITAL_INPUTS, DS401_DIGITAL_OUTPUTS, DS401_ANALOG_INPUTS,
                                           DS401_ANALOG_OUTPUTS};
    // The numeric value of each id serves as its bit number, so the enumeration and the table
    // above must stay in step.
    for (eDS401FunctionalityId id : order)
        if (bits & (1u << id))
            setupSingleFunctionality(id);
    return 0;
}

void CVivuR40::setupSingleFunctionality(eDS401FunctionalityId id)
{
    createFunctionality(id);
    // Looked up again after creation, so a functionality that is not there is skipped instead of
    // dereferenced.
    if (CDS401Functionality* functionality = getFunctionality(id))
        functionality->init();
}

CDS401Functionality* CVivuR40::createFunctionalityObject(eDS401FunctionalityId id)
{
    if (id == DS401_ANALOG_OUTPUTS)
        return new CVivuR40AnalogOutFunctionality(this);
    return CDS401GenericIoDevice::createFunctionalityObject(id);
}

CVivuR40AnalogOutFunctionality::CVivuR40AnalogOutFunctionality(CLogicalDevice* device)
    : CDS401AnalogOutFunctionality(device, DS401_ANALOG_ACCESS_16BIT, CHANNELS)
{
}

CVivuR40AnalogOutFunctionality::~CVivuR40AnalogOutFunctionality() = default;

int CVivuR40AnalogOutFunctionality::init()
{
    // Nothing to ask the module: the constructor already fixes 16-bit access and the four
    // channels.
    return 0;
}

int CVivuR40AnalogOutFunctionality::writeOutput(unsigned char channel, double value)
{
    if (!PARLO_CHECK(channel < CHANNELS, "Channel < this->getNoOfChannels()"))
        return -ZUB_ERR_PARAM_RANGE;
    CLogicalDeviceAccessGuard guard(logicalDevice());
    // Negative input is clamped, but large input wraps with the mask below: 12.9 is sent as 12,
    // while 70000 is sent as 70000 - 65536 = 4464. Callers must stay within 65535 to get the value
    // they asked for.
    const std::int32_t duty = ProfileData::truncateToInt32(value < 0 ? 0.0 : value);
    return writeWord(logicalDevice(), OBJ_PWM_VALUE, channel, static_cast<std::uint32_t>(duty) & 0xFFFFu);
}

int CVivuR40AnalogOutFunctionality::readOutput(unsigned char channel, double* value)
{
    PARLO_CHECK(channel <= CHANNELS, "Channel <= this->getNoOfChannels()");
    if (channel >= CHANNELS)
        return -ZUB_ERR_PARAM_RANGE;
    CLogicalDevice* device = logicalDevice();
    if (value == nullptr || device == nullptr)
        return -ZUB_ERR_EINVAL;
    CLogicalDeviceAccessGuard guard(device);
    // Zeroed because the value is stored whatever the result; a failed read that leaves the buffer
    // untouched then yields 0. Callers have to look at the result to tell that from a real 0.
    unsigned char raw[2] = {};
    const int result = device->readObjDicEntry(raw, 2, OBJ_PWM_VALUE, static_cast<unsigned char>(channel + 1),
                                               ENDIAN_CANOPEN);
    *value = static_cast<double>(ProfileData::unsignedFromBytes(raw, 2));
    return result;
}

int CVivuR40AnalogOutFunctionality::writePwmPeriod(unsigned char channel, unsigned short microseconds)
{
    // Only the lower limit needs a check, since an unsigned short always fits the two bytes that
    // are written.
    if (!PARLO_CHECK(microseconds >= PWM_PERIOD_MIN, "Microseconds >= PWM_PERIOD_MIN"))
        return -ZUB_ERR_PARAM_RANGE;
    if (!PARLO_CHECK(channel < CHANNELS, "Channel < this->getNoOfChannels()"))
        return -ZUB_ERR_PARAM_RANGE;
    CLogicalDeviceAccessGuard guard(logicalDevice());
    return writeWord(logicalDevice(), OBJ_PWM_PERIOD, channel, microseconds);
}

} // namespace SysTec
} // namespace Zub
