// Private part of the CiA 404 function blocks: what every block holds, and
// the channel count (or line count of a digital output block).
#pragma once

#include "parlo/profiles/ds404/DS404FunctionBlock.h"

#include <atomic>

namespace Zub {

// Arguments of the blocks' channel accesses: whether the channel's object
// has a count sub-index, and whether it goes by process data or by SDO.
namespace DS404Access {
constexpr bool COUNTED = true;
constexpr bool UNCOUNTED = false;
constexpr bool PROCESS_DATA = true;
constexpr bool BY_SDO = false;
} // namespace DS404Access

class PARLO_EXPORT CDS404FunctionBlockPrivate
{
public:
    CDS404FunctionBlockPrivate(eDS404FunctionBlockId id, CDS404MeasurementDevice* device,
                               eProfileDataTypes dataType, unsigned char count)
        : id(id), device(device), dataType(dataType), count(count)
    {
    }
    virtual ~CDS404FunctionBlockPrivate() = default;

    const eDS404FunctionBlockId id;
    CDS404MeasurementDevice* const device;
    const eProfileDataTypes dataType;
    // Channels, or lines of a digital output block; fixed at construction.
    const unsigned char count;
    // Set by driver threads while "CAN Event" may emit.
    std::atomic<IEventListener*> listener{nullptr};
};

} // namespace Zub
