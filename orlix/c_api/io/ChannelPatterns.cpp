/*
 * Carries out the shared channel calls on a channel pointer that may be null. Arguments are
 * checked first; the calls that read or set factor and offset then go through one helper that
 * yields only an exactly linear scaling. A refusal returns its code before any output is written,
 * except in answerDevice, which stores the handle either way.
 */
#include "orlix/c_api/io/ChannelPatterns.h"

#include "orlix/c_api/support/CApiLogger.h"
#include "orlix/c_api/support/CallerBuffers.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/device/IScalable.h"

#include <log4cplus/logger.h>

#include <typeinfo>

namespace Orx {
namespace IoApi {

namespace {

// The scaling's own object when it is exactly a linear scaling: a kind
// derived from it need not map values along a line.
CLinearScaling* linearScaling(const IScalable& channel)
{
    IScalingInterface* scaling = channel.scaling();
    // The null test must come first, because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    if (scaling == nullptr || typeid(*scaling) != typeid(CLinearScaling))
        return nullptr;
    return static_cast<CLinearScaling*>(scaling);
}

} // namespace

long refuseIndex(const CSourceLocation& where, const char* text, unsigned index,
                 std::uint64_t count) noexcept
{
    // Building the text can throw, and an exception leaving this noexcept function would end the
    // process.
    try {
        log4cplus::Logger& logger = CApi::cApiLogger();
        if (logger.isEnabledFor(log4cplus::ERROR_LOG_LEVEL))
            logger.forcedLog(log4cplus::ERROR_LOG_LEVEL,
                             text + std::to_string(index) + " (max. index: "
                                 + std::to_string(count) + ")",
                             where.file, where.line, where.function);
    } catch (...) {
        // The record is lost, the result is not.
    }
    return INDEX_OUT_OF_RANGE;
}

long answerDevice(IDeviceInterface* device, dev_hdl* out)
{
    *out = handleOf(device);
    return device == nullptr ? NO_SUCH_DEVICE : 0;
}

long copyName(const IIoChannelInterface* channel, char* buffer, std::int32_t size)
{
    // A null buffer passes with size 0. A negative size must stop here, since the cast below would
    // turn -1 into the largest std::size_t.
    if (channel == nullptr || size < 0 || (buffer == nullptr && size > 0))
        return INVALID_ARGUMENT;
    CApi::copyText(channel->getName(), buffer, static_cast<std::size_t>(size));
    return 0;
}

long getScaling(const IScalable* channel, double* factor, double* offset)
{
    if (channel == nullptr || factor == nullptr || offset == nullptr)
        return INVALID_ARGUMENT;
    const CLinearScaling* scaling = linearScaling(*channel);
    if (scaling == nullptr)
        return NOT_SUPPORTED;
    const CLinearScaling::CParameters line = scaling->getScalingParameters();
    *factor = line.factor;
    *offset = line.offset;
    return 0;
}

long setScaling(IScalable* channel, double factor, double offset)
{
    if (channel == nullptr)
        return INVALID_ARGUMENT;
    CLinearScaling* scaling = linearScaling(*channel);
    if (scaling == nullptr)
        return NOT_SUPPORTED;
    scaling->setScalingParameters(factor, offset);
    return 0;
}

long setScalingOn(IScalable* channel, std::int32_t on)
{
    if (channel == nullptr)
        return INVALID_ARGUMENT;
    // No linearity check here: the switch belongs to the channel, and any nonzero value, such as 2
    // or -1, means on.
    channel->setSwScalingOn(on != 0);
    return 0;
}

} // namespace IoApi
} // namespace Orx
