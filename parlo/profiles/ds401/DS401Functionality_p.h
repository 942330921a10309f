// Private parts of the CiA 401 functionalities, one chain for the whole
// family: what every functionality holds, then what analog and digital
// functionalities add. Vendor functionalities derive their own from these.
#pragma once

#include "parlo/profiles/ds401/DS401Functionality.h"

#include <atomic>

namespace Zub {

namespace DS401Objects {
// The first object of the digital outputs: eight lines per sub-index.
constexpr unsigned short OBJ_OUTPUT = 0x6200;
} // namespace DS401Objects

class PARLO_EXPORT CDS401FunctionalityPrivate
{
public:
    CDS401FunctionalityPrivate(CLogicalDevice* device, eDS401FunctionalityId id) : device(device), type(id) {}
    virtual ~CDS401FunctionalityPrivate() = default;

    CLogicalDevice* const device;
    const eDS401FunctionalityId type;
    // Set by driver threads while "CAN Event" may emit.
    std::atomic<IEventListener*> listener{nullptr};
};

// Access type and channel count; the count is found by init under the
// node's device-access lock and read under it.
class PARLO_EXPORT CDS401AnalogIOFunctionalityPrivate : public CDS401FunctionalityPrivate
{
public:
    CDS401AnalogIOFunctionalityPrivate(CLogicalDevice* device, eDS401FunctionalityId id,
                                       eAnalogIoAccessType accessType, unsigned char channels)
        : CDS401FunctionalityPrivate(device, id), accessType(accessType), channels(channels)
    {
    }

    const eAnalogIoAccessType accessType;
    unsigned char channels;
};

class PARLO_EXPORT CDS401DigIOFunctionalityPrivate : public CDS401FunctionalityPrivate
{
public:
    CDS401DigIOFunctionalityPrivate(CLogicalDevice* device, eDS401FunctionalityId id, unsigned char supported,
                                    unsigned short lines)
        : CDS401FunctionalityPrivate(device, id), supported(supported), lines(lines)
    {
    }

    const unsigned char supported;
    eDigIoGranularity granularity = DS401_DIG_GRANULARITY_8;
    // 16 bits: 32 objects of eight lines are 256 lines, not 0.
    unsigned short lines;
    unsigned short baseIndex = 0;
};

} // namespace Zub
