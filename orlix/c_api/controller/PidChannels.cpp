#include "orlix/c_api/controller/PidChannels.h"

#include "orlix/c_api/io/ChannelPatterns.h"
#include "orlix/common/Exceptions.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/controller/common/ControlLoopElementGuard.h"
#include "orlix/driver/local/controller/controlloop/PIDControlLoop.h"
#include "orlix/driver/local/controller/controlloop/PIDParameters.h"
#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopIn.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/DigitalChannelLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/PWMLoopOut.h"
#include "orlix/driver/local/controller/controlloopoutput/PumpLoopOut.h"

#include <string>

namespace Orx {
namespace ControllerApi {

namespace {

enum eOutputType : std::uint32_t
{
    ANALOG_OUTPUT = 0,
    SWITCHED_DIGITAL_OUTPUT = 1,
    PWM_DIGITAL_OUTPUT = 2,
    PUMP_FLOW = 3
};

const char* const kNamePrefix = "DynamicControlChannel";

// The output element of type on object, which the caller has checked.
template <class Element, class T> std::shared_ptr<ILoopOutInterface> elementOn(T* object)
{
    if (object == nullptr)
        return nullptr;
    return std::make_shared<Element>(object);
}

} // namespace

std::shared_ptr<ILoopOutInterface> loopOutputFor(dev_hdl handle, std::uint32_t outputType)
{
    using IoApi::servedObject;
    switch (outputType) {
    case ANALOG_OUTPUT:
        return elementOn<CAnalogChannelLoopOut>(
            servedObject(handle, CAnalogOutChannel::NameServer));
    case SWITCHED_DIGITAL_OUTPUT:
        return elementOn<CDigitalChannelLoopOut>(
            servedObject(handle, CDigitalOutChannel::NameServer));
    case PWM_DIGITAL_OUTPUT:
        return elementOn<CPWMLoopOut>(servedObject(handle, CDigitalOutChannel::NameServer));
    case PUMP_FLOW:
        return elementOn<CPumpLoopOut>(servedObject(handle, IPumpInterface::NameServer));
    default:
        return nullptr;
    }
}

std::string freeDynamicChannelName()
{
    // The registry keys every I/O channel by name: a name that an analog or
    // digital channel bears there would make the registry refuse the new
    // channel, which then had no owner.
    const CIoChannelRegistry& registry = CEnvironment::getInstance()->ioChannelRegistry();
    for (unsigned long number = 0;; ++number) {
        const std::string name = kNamePrefix + std::to_string(number);
        if (!IControllerChannel::NameServer.isRegistered(name)
            && !CLocalControllerChannel::NameServer.isRegistered(name) && !registry.exists(name))
            return name;
    }
}

CLocalControllerChannel& createPidChannel(CAnalogInChannel& input,
                                          std::shared_ptr<ILoopOutInterface> output)
{
    auto loop = std::make_shared<CPIDControlLoop>();
    loop->setInput(std::make_shared<CAnalogChannelLoopIn>(&input));
    loop->setOutput(std::move(output));

    const std::string name = freeDynamicChannelName();
    auto channel = std::make_shared<CLocalControllerChannel>(name, loop);
    if (!CEnvironment::getInstance()->ioChannelRegistry().put(channel)) {
        // Only a channel put between the choice of the name and now can
        // take it; the new one goes with this function rather than be
        // handed out without an owner.
        throw CConfigurationException("The PID control channel " + name
                                      + " cannot be created: the configuration already has an "
                                        "I/O channel named "
                                      + name + ".");
    }
    return *channel;
}

long setPidParameter(IControllerChannel& channel, std::int32_t index, double value)
{
    auto* local = dynamic_cast<CLocalControllerChannel*>(&channel);
    if (local == nullptr)
        return IoApi::NOT_SUPPORTED;
    const auto loop = std::dynamic_pointer_cast<CPIDControlLoop>(local->controlLoop());
    if (!loop)
        return IoApi::NOT_SUPPORTED;

    // The whole record goes back at once, so the loop never runs with a
    // half-changed set; setValue refuses a position the record does not have.
    // The loop's own (recursive) lock spans the copy and the hand-back, so
    // that two callers changing different values lose neither change.
    CControlLoopElementGuard guard(loop.get());
    CPIDParameters record = loop->parameters();
    record.setValue(index, value);
    local->setParameters(record);
    return 0;
}

} // namespace ControllerApi
} // namespace Orx
