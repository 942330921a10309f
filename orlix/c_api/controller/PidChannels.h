// PID control channels that clients build at run time: a PID loop on an
// analog input, driving an output of the client's choice, in a software
// controller channel that the environment keeps until OXB_Close; and the
// change of one PID parameter of such a channel.
#pragma once

#include "orlix/c_api/Orlix_C_Types.h"

#include <cstdint>
#include <memory>

namespace Orx {

class CAnalogInChannel;
class CLocalControllerChannel;
class IControllerChannel;
class ILoopOutInterface;

namespace ControllerApi {

// The loop output that outputType builds on the object of handle: 0 an
// analog output channel, 1 a switched and 2 a PWM-driven digital output
// channel, 3 a pump. Empty when the type is unknown or handle is not an
// object of the configuration of that kind; nothing is built then.
std::shared_ptr<ILoopOutInterface> loopOutputFor(dev_hdl handle, std::uint32_t outputType);

// "DynamicControlChannel" and the smallest number from 0 up whose name no
// controller channel and no I/O channel of the environment bears.
std::string freeDynamicChannelName();

// Builds the channel, disabled, with the default PID parameters, and hands
// it to the environment's I/O channel registry, which owns it from then on.
// A failure throws and leaves nothing registered. The caller runs it as a
// configuration change (ConfigurationGate.h): no other call sees the channel
// half built, and no other creation takes its name meanwhile.
CLocalControllerChannel& createPidChannel(CAnalogInChannel& input,
                                          std::shared_ptr<ILoopOutInterface> output);

// Sets position index (0 to 9) of the channel's PID record to value and
// hands the whole record back to the loop. -95 and no change for a channel
// that does not run a PID loop in software; 0 otherwise (the loop's own
// refusal throws).
long setPidParameter(IControllerChannel& channel, std::int32_t index, double value);

} // namespace ControllerApi
} // namespace Orx
