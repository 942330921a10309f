// The exported functions of the controller C API. Each checks its handle
// against the controller channels' name server, then calls one channel
// operation in the shared call frame, which turns exceptions into negative
// results and last-error texts. PID channels built at run time take their
// input and output handles from the analog, digital and pump name servers.
#include "orlix/c_api/Orlix_Controller_API.h"

#include "orlix/c_api/controller/PidChannels.h"
#include "orlix/c_api/io/ChannelPatterns.h"
#include "orlix/c_api/support/CallFrame.h"
#include "orlix/c_api/support/LoadRecords.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "orlix/device/io/IControllerChannel.h"
#include "orlix/device/io/IControllerInterface.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/controller/controlloop/PIDParameters.h"

using Orx::CApi::callFrame;
using Orx::CApi::CSourceLocation;
using Orx::IControllerChannel;
using namespace Orx::IoApi;

namespace {

// Works through its construction alone, as a static object that the functions below do not name,
// so removing it would drop what its constructor does. The function name is a plain string:
// renaming OXC_WriteSetPoint does not change it here.
const Orx::CApi::CLoadRecords g_loadRecords("OXC_WriteSetPoint", __FILE__, __LINE__);

// Gives null for a handle that the channels' name server does not serve. onChannel tests for that;
// the name and scaling functions pass the pointer on untested and leave the null case to the
// shared helpers.
IControllerChannel* controlChannel(dev_hdl handle)
{
    return servedObject(handle, IControllerChannel::NameServer);
}

// Runs call on the channel of handle, or refuses the handle.
template <class Call> long onChannel(dev_hdl handle, Call&& call)
{
    // The handle is looked up again on every call and no pointer is kept between calls, because
    // the next OXB_Close or OXB_Open ends the channel's life.
    IControllerChannel* channel = controlChannel(handle);
    if (channel == nullptr)
        return INVALID_ARGUMENT;
    // The operation's own result goes back unchanged, so it may be a plain 0, an answer such as 1,
    // or an error code.
    return call(*channel);
}

// Reads a double of the channel into value.
template <class Read> long readInto(dev_hdl handle, double* value, Read&& read)
{
    // Tested before the handle, so a null pointer is refused without touching the channel.
    if (value == nullptr)
        return INVALID_ARGUMENT;
    // When read throws, the assignment never happens: the caller's value stays as it was and the
    // call frame turns the exception into a negative result.
    return onChannel(handle, [&](IControllerChannel& channel) -> long {
        *value = read(channel);
        return 0;
    });
}

} // namespace

// ---- Finding channels and devices -----------------------------------------

long OXC_GetNoOfControlChannels() noexcept
{
    return callFrame(ORX_CAPI_HERE, [] { return countOf(IControllerChannel::NameServer); });
}

// The index type reaches positions 0 to 255 only. A C caller that passes 256 has it converted to 0
// and asks for the first position; later channels are found with OXC_LookupChanByName.
long OXC_GetChannelHandle(uint8_t index, dev_hdl* channel) noexcept
{
    // Taken once outside the lambda, so that the frame and handleByIndex get the same source
    // location.
    const CSourceLocation here = ORX_CAPI_HERE;
    return callFrame(here, [&] {
        return handleByIndex(IControllerChannel::NameServer, index, channel, here,
                             "Invalid control channel index ");
    });
}

long OXC_LookupChanByName(const char* name, dev_hdl* channel) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return lookupByName(IControllerChannel::NameServer, name, channel); });
}

// Searches the name server of controller devices, not that of the channels, so the handle it
// yields stands for a device and is not meant for the channel functions here.
long OXC_LookupCtrlDeviceByName(char* name, dev_hdl* device) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        if (name == nullptr || device == nullptr)
            return INVALID_ARGUMENT;
        return answerDevice(deviceNamed(Orx::IControllerInterface::NameServer, name), device);
    });
}

long OXC_GetChanName(dev_hdl channel, char* buffer, int32_t bufferSize) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return copyName(controlChannel(channel), buffer, bufferSize); });
}

// ---- Control loop -----------------------------------------------------------

long OXC_EnableControlLoop(dev_hdl channel, int32_t enable) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return onChannel(channel, [&](IControllerChannel& c) -> long {
            // Any non-zero value switches the loop on, so -1 enables just as 1 does.
            c.setEnabled(enable != 0);
            return 0;
        });
    });
}

// Has three outcomes: 1, 0 or a negative error. A caller that tests only for non-zero would take a
// refused handle for an enabled loop.
long OXC_IsControlLoopEnabled(dev_hdl channel) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return onChannel(channel,
                         [](IControllerChannel& c) -> long { return c.isControlLoopEnabled() ? 1 : 0; });
    });
}

long OXC_WriteSetPoint(dev_hdl channel, double setPoint) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return onChannel(channel, [&](IControllerChannel& c) -> long {
            // No range check happens here; the channel gets the value as the caller gave it.
            c.writeSetPoint(setPoint);
            return 0;
        });
    });
}

long OXC_WriteSetPointUnscaled(dev_hdl channel, double setPoint) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return onChannel(channel, [&](IControllerChannel& c) -> long {
            c.writeSetPointUnscaled(setPoint);
            return 0;
        });
    });
}

long OXC_GetSetPoint(dev_hdl channel, double* setPoint) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return readInto(channel, setPoint, [](IControllerChannel& c) { return c.getSetPoint(); });
    });
}

long OXC_ReadActualValue(dev_hdl channel, double* value) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return readInto(channel, value, [](IControllerChannel& c) { return c.readActualValue(); });
    });
}

long OXC_ReadActualValueUnscaled(dev_hdl channel, double* value) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return readInto(channel, value,
                        [](IControllerChannel& c) { return c.readActualValueUnscaled(); });
    });
}

long OXC_ReadStatus(dev_hdl channel, uint32_t* status) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&]() -> long {
        // The order decides what the caller finds in status. A null pointer or refused handle
        // writes nothing; once the channel is found status is zeroed, so a software loop returns
        // NOT_SUPPORTED with status 0.
        if (status == nullptr)
            return INVALID_ARGUMENT;
        return onChannel(channel, [&](IControllerChannel& c) -> long {
            *status = 0;
            // Only a loop that runs in a device has a status word; a software
            // loop is left alone.
            auto* deviceSide = dynamic_cast<Orx::CControllerChannel*>(&c);
            if (deviceSide == nullptr)
                return NOT_SUPPORTED;
            *status = deviceSide->readStatus();
            return 0;
        });
    });
}

// ---- Software scaling -------------------------------------------------------

long OXC_SetSwScalingParam(dev_hdl channel, double factor, double offset) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return setScaling(controlChannel(channel), factor, offset); });
}

long OXC_GetSwScalingParam(dev_hdl channel, double* factor, double* offset) noexcept
{
    return callFrame(ORX_CAPI_HERE,
                     [&] { return getScaling(controlChannel(channel), factor, offset); });
}

long OXC_SetSwScalingOn(dev_hdl channel, int32_t on) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] { return setScalingOn(controlChannel(channel), on); });
}

// ---- PID control channels created at run time ------------------------------

long OXC_CreatePIDControlChannel(dev_hdl analogInChannel, dev_hdl outputObject,
                                 uint32_t outputType, dev_hdl* channel) noexcept
{
    // Adding a channel alters the open configuration, so this call, unlike the others here, passes
    // FRAME_CONFIGURATION_CHANGE to the frame.
    return callFrame(
        ORX_CAPI_HERE,
        [&]() -> long {
            // All three checks come before createPidChannel, so a refused call leaves no new
            // channel behind.
            if (channel == nullptr)
                return INVALID_ARGUMENT;
            Orx::CAnalogInChannel* input = servedObject(analogInChannel,
                                                        Orx::CAnalogInChannel::NameServer);
            if (input == nullptr)
                return INVALID_ARGUMENT;
            // outputType tells how outputObject is to be read; a pair that yields no output is
            // refused.
            auto output = Orx::ControllerApi::loopOutputFor(outputObject, outputType);
            if (!output)
                return INVALID_ARGUMENT;
            // The output is moved into the new channel and must not be used afterwards. The handle
            // is made from the IControllerChannel pointer because controlChannel looks handles up
            // as that type, and a base pointer may differ in address from the derived one.
            Orx::CLocalControllerChannel& created =
                Orx::ControllerApi::createPidChannel(*input, std::move(output));
            *channel = handleOf(static_cast<IControllerChannel*>(&created));
            return 0;
        },
        Orx::CApi::FRAME_CONFIGURATION_CHANGE);
}

long OXC_SetPIDParameter(dev_hdl channel, int32_t index, double value) noexcept
{
    return callFrame(ORX_CAPI_HERE, [&] {
        return onChannel(channel, [&](IControllerChannel& c) -> long {
            // Valid indexes run from 0 to ValueCount - 1. The index is signed, so the lower bound
            // needs its own test.
            if (index < 0 || index >= Orx::CPIDParameters::ValueCount)
                return INVALID_ARGUMENT;
            return Orx::ControllerApi::setPidParameter(c, index, value);
        });
    });
}
