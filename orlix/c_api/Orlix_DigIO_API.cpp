// The exported functions of the digital I/O C API. Each checks its handle
// against the name server of its kind, then calls one channel operation in
// the shared call frame, which turns exceptions into negative results and
// last-error texts.
#include "orlix/c_api/Orlix_DigIO_API.h"

#include "orlix/c_api/io/ChannelPatterns.h"
#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/LoadRecords.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"

using Orx::CApi::callFrame;
using Orx::CApi::CSourceLocation;
using Orx::CDigitalInChannel;
using Orx::CDigitalOutChannel;
using namespace Orx::IoApi;

namespace {

// Constructed while the library's static objects are initialised, so its constructor does the work
// and no function below needs to refer to it.
const Orx::CApi::CLoadRecords g_loadRecords("OXDIO_WriteOn", __FILE__, __LINE__);

// Resolves against the input server alone, so an output channel's handle finds nothing here.
// Callers must test the result for null before they use it.
CDigitalInChannel* inChannel(dev_hdl handle)
{
    return servedObject(handle, CDigitalInChannel::NameServer);
}

// The counterpart for outputs. Together the two look-ups keep the directions apart: an input
// handle given to OXDIO_WriteOn ends as INVALID_ARGUMENT and switches nothing.
CDigitalOutChannel* outChannel(dev_hdl handle)
{
    return servedObject(handle, CDigitalOutChannel::NameServer);
}

} // namespace

long OXDIO_GetNoOfOutputChannels() noexcept
{
    return callFrame(ORX_CAPI_HERE, [] { return countOf(CDigitalOutChannel::NameServer); });
}

long OXDIO_GetNoOfInputChannels() noexcept
{
    return callFrame(ORX_CAPI_HERE, [] { return countOf(CDigitalInChannel::NameServer); });
}

long OXDIO_GetOutChanHandle(uint8_t index, dev_hdl* channel) noexcept
{
    // Taken once in the exported function and given to both the frame and the look-up, so that the
    // record of a bad index names the same place as the frame does.
    const CSourceLocation here = ORX_CAPI_HERE;
    // The index is 8 bits wide, so positions 0 to 255 can be reached this way; a channel further
    // back has to be found by its name.
    return callFrame(here, [&] {
        return handleByIndex(CDigitalOutChannel::NameServer, index, channel, here,
                             "Invalid digital out channel index ");
    });
}

long OXDIO_LookupOutChanByName(const char* name, dev_hdl* channel) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return lookupByName(CDigitalOutChannel::NameServer, name, channel); });
}

long OXDIO_GetInChanHandle(uint8_t index, dev_hdl* channel) noexcept
{
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&] {
        return handleByIndex(CDigitalInChannel::NameServer, index, channel, here,
                             "Invalid digital input channel index ");
    });
}

long OXDIO_LookupInChanByName(const char* name, dev_hdl* channel) noexcept
{
    // Clients of this function test for -2, unlike every other channel look-up.
    return callFrame(ORX_CAPI_HERE, [&] {
        return lookupByName(CDigitalInChannel::NameServer, name, channel, NO_SUCH_DEVICE);
    });
}

long OXDIO_WriteOn(dev_hdl outChannelHandle, int32_t on) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        CDigitalOutChannel* channel = outChannel(outChannelHandle);
        if (channel == nullptr)
            return INVALID_ARGUMENT;
        // The comparison makes a plain bool of the caller's integer: 1, 2 and -1 all switch the
        // output on.
        channel->writeOn(on != 0);
        return 0;
    });
}

long OXDIO_IsOutputOn(dev_hdl outChannelHandle) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        const CDigitalOutChannel* channel = outChannel(outChannelHandle);
        if (channel == nullptr)
            return INVALID_ARGUMENT;
        // The state becomes exactly 1 or 0, which leaves the negative range to failures. A caller
        // that tests for non-zero would take a refused handle for an output that is on.
        return channel->isOn() ? 1 : 0;
    });
}

long OXDIO_IsInputOn(dev_hdl inChannelHandle) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        const CDigitalInChannel* channel = inChannel(inChannelHandle);
        if (channel == nullptr)
            return INVALID_ARGUMENT;
        return channel->isOn() ? 1 : 0;
    });
}

long OXDIO_GetChanName(dev_hdl channel, char* buffer, int32_t bufferSize) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        // Both channel kinds convert to this common interface, so one copy step serves inputs and
        // outputs. A handle that neither server knows leaves the pointer null, and copyName has to
        // answer for that case as well as for the buffer.
        const Orx::IIoChannelInterface* object = inChannel(channel);
        if (object == nullptr)
            object = outChannel(channel);
        return copyName(object, buffer, bufferSize);
    });
}

long OXDIO_LookupIoDeviceByName(const char* name, dev_hdl* device) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        // Both pointers are checked before the first look-up, so a null name leaves *device as it
        // was.
        if (name == nullptr || device == nullptr)
            return INVALID_ARGUMENT;
        // A device with both an input and an output side is found here already; the output server
        // is asked only when this look-up gives nothing.
        Orx::IDeviceInterface* found = deviceNamed(Orx::IDigitalInInterface::NameServer, name);
        if (found == nullptr)
            found = deviceNamed(Orx::IDigitalOutInterface::NameServer, name);
        // A null result is passed on as it is: answerDevice produces both the handle and the
        // result code, for a hit and for a miss.
        return answerDevice(found, device);
    });
}
