// The exported functions of the analog I/O C API. Each checks its handle
// against the name server of its kind, then calls one channel operation in
// the shared call frame, which turns exceptions into negative results and
// last-error texts.
#include "orlix/c_api/Orlix_AnalogIO_API.h"

#include "orlix/c_api/io/ChannelPatterns.h"
#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/LoadRecords.h"
#include "orlix/device/IIoDeviceInterface.h"
#include "orlix/device/IRemoteIoChannel.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"

using Orx::CAnalogInChannel;
using Orx::CAnalogOutChannel;
using Orx::CApi::callFrame;
using Orx::CApi::CSourceLocation;
using namespace Orx::IoApi;

namespace {

const Orx::CApi::CLoadRecords g_loadRecords("OXAIO_ReadInput", __FILE__, __LINE__);

// Gives null for a handle that the input name server does not serve, an output channel's handle
// included, so callers check the result before using it.
CAnalogInChannel* inChannel(dev_hdl handle)
{
    return servedObject(handle, CAnalogInChannel::NameServer);
}

CAnalogOutChannel* outChannel(dev_hdl handle)
{
    return servedObject(handle, CAnalogOutChannel::NameServer);
}

// Functions that take input and output channels alike.
Orx::IIoChannelInterface* anyChannel(dev_hdl handle)
{
    // An output handle fails this first lookup and is found by the second. The result is null only
    // when neither name server knows the handle.
    if (CAnalogInChannel* in = inChannel(handle))
        return in;
    return outChannel(handle);
}

} // namespace

// ---- Finding channels and devices -----------------------------------------

long OXAIO_GetNoOfOutputChannels() noexcept
{
    // The count is itself the result, so 0 means here that there are no channels as well as that
    // the call succeeded.
    return callFrame(ORX_CAPI_HERE, [] { return countOf(CAnalogOutChannel::NameServer); });
}

long OXAIO_GetNoOfInputChannels() noexcept
{
    return callFrame(ORX_CAPI_HERE, [] { return countOf(CAnalogInChannel::NameServer); });
}

long OXAIO_LookupOutChanByName(const char* name, dev_hdl* channel) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return lookupByName(CAnalogOutChannel::NameServer, name, channel); });
}

long OXAIO_GetOutChanHandle(uint8_t index, dev_hdl* channel) noexcept
{
    // Taken outside the lambda, so that the call frame and the record of a bad index both name
    // this exported function.
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&] {
        // With three channels the indexes 0 to 2 give a handle and 3 gives -513. The parameter is
        // 8 bits wide, so a caller's 256 would arrive as 0 and select the first channel.
        return handleByIndex(CAnalogOutChannel::NameServer, index, channel, here,
                             "Invalid analog out channel index ");
    });
}

long OXAIO_LookupInChanByName(const char* name, dev_hdl* channel) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return lookupByName(CAnalogInChannel::NameServer, name, channel); });
}

long OXAIO_GetInChanHandle(uint8_t index, dev_hdl* channel) noexcept
{
    // One location for both the frame and the index record, as in OXAIO_GetOutChanHandle.
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&] {
        return handleByIndex(CAnalogInChannel::NameServer, index, channel, here,
                             "Invalid analog input channel index ");
    });
}

long OXAIO_GetAnalogIoDevice(dev_hdl channel, dev_hdl* device) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        Orx::IIoChannelInterface* object = anyChannel(channel);
        if (object == nullptr || device == nullptr)
            return INVALID_ARGUMENT;
        // Not every channel has to be a remote one, so the way to the device can end at three
        // points: the cast, the I/O interface and its device. Each null is carried on to the
        // single check below, which answers -95 before *device is written.
        const auto* remote = dynamic_cast<const Orx::IRemoteIoChannel*>(object);
        Orx::IIoDeviceInterface* io = remote == nullptr ? nullptr : remote->IoInterface();
        Orx::IDeviceInterface* found = io == nullptr ? nullptr : io->device();
        if (found == nullptr)
            return NOT_SUPPORTED;
        *device = handleOf(found);
        return 0;
    });
}

long OXAIO_LookupAnalogIoDeviceByName(char* name, dev_hdl* device) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        if (name == nullptr || device == nullptr)
            return INVALID_ARGUMENT;
        // The output side is asked only when the input side has no such device, so a name known to
        // both resolves through the input side. answerDevice then turns a null into the handle 0
        // and -2.
        Orx::IDeviceInterface* found = deviceNamed(Orx::IAnalogInInterface::NameServer, name);
        if (found == nullptr)
            found = deviceNamed(Orx::IAnalogOutInterface::NameServer, name);
        return answerDevice(found, device);
    });
}

long OXAIO_GetChanName(dev_hdl channel, char* buffer, int32_t bufferSize) noexcept
{
    // A handle of neither kind reaches copyName as a null channel, which is refused there with
    // -22.
    return callFrame(ORX_CAPI_HERE,
                     [&] { return copyName(anyChannel(channel), buffer, bufferSize); });
}

// ---- Values -----------------------------------------------------------------

long OXAIO_WriteOutput(dev_hdl outChannelHandle, double value) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        CAnalogOutChannel* channel = outChannel(outChannelHandle);
        if (channel == nullptr)
            return INVALID_ARGUMENT;
        // A refused value leaves writeOutput as an exception, which the frame turns into the
        // negative result; the 0 below is reached only after a completed write.
        channel->writeOutput(value);
        return 0;
    });
}

long OXAIO_GetOutputValue(dev_hdl outChannelHandle, double* value) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        const CAnalogOutChannel* channel = outChannel(outChannelHandle);
        // Handle and out-pointer are checked together before the channel is used, so a refused
        // call leaves *value as it was.
        if (channel == nullptr || value == nullptr)
            return INVALID_ARGUMENT;
        *value = channel->getOutputValue();
        return 0;
    });
}

long OXAIO_ReadInput(dev_hdl inChannelHandle, double* value) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        CAnalogInChannel* channel = inChannel(inChannelHandle);
        // Checked before the read, so a call with a null out-pointer does not access the device
        // for a value it could not deliver. If readInput throws, the assignment does not take
        // place and *value keeps its old content.
        if (channel == nullptr || value == nullptr)
            return INVALID_ARGUMENT;
        *value = channel->readInput();
        return 0;
    });
}

long OXAIO_ReadStatus(dev_hdl inChannelHandle, uint32_t* status) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        // Only inputs have a status here: an output channel's handle finds nothing in the input
        // name server and gets -22.
        CAnalogInChannel* channel = inChannel(inChannelHandle);
        if (channel == nullptr || status == nullptr)
            return INVALID_ARGUMENT;
        *status = channel->readStatus();
        return 0;
    });
}

// ---- Software scaling -------------------------------------------------------

long OXAIO_SetOutputSwScalingOn(dev_hdl channel, int32_t on) noexcept
{
    // The lookup result goes on unchecked; the shared scaling helper takes either kind of channel
    // and answers -22 for a null one.
    return callFrame(ORX_CAPI_HERE, [&] { return setScalingOn(outChannel(channel), on); });
}

long OXAIO_SetOutputSwScalingParam(dev_hdl channel, double factor, double offset) noexcept
{
    // With a factor of 2.5 and an offset of 1, a raw 4 becomes 4 * 2.5 + 1 = 11. Both numbers
    // travel in one call, because setting them one by one would let another thread scale with a
    // mixed pair.
    return callFrame(ORX_CAPI_HERE,
                     [&] { return setScaling(outChannel(channel), factor, offset); });
}

long OXAIO_GetOutputSwScalingParam(dev_hdl channel, double* factor, double* offset) noexcept
{
    // Fetched together for the same reason: two separate reads could return the factor of one
    // caller and the offset of another.
    return callFrame(ORX_CAPI_HERE,
                     [&] { return getScaling(outChannel(channel), factor, offset); });
}

long OXAIO_SetInputSwScalingOn(dev_hdl channel, int32_t on) noexcept
{
    // Resolved through the input name server, so an output handle is refused here instead of
    // switching that output's scaling.
    return callFrame(ORX_CAPI_HERE, [&] { return setScalingOn(inChannel(channel), on); });
}

long OXAIO_SetInputSwScalingParam(dev_hdl channel, double factor, double offset) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return setScaling(inChannel(channel), factor, offset); });
}

long OXAIO_GetInputSwScalingParam(dev_hdl channel, double* factor, double* offset) noexcept
{
    // Either out-pointer being null refuses the whole call, and neither value is written then.
    return callFrame(ORX_CAPI_HERE,
                     [&] { return getScaling(inChannel(channel), factor, offset); });
}
