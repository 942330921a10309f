/*
 * Turns a configuration entry into a channel by descending the tree: the loop first, then its
 * input, then its output, which may itself be a loop and repeat the descent. The finished loop
 * goes to createControlChannelObject, which derived factories override, and the set-point range is
 * applied to the result. A look-up error raised deep in the tree collects the element names on its
 * way out, and createObjectImpl adds the channel name.
 */
#include "orlix/driver/local/LocalControllerChannelFactory.h"

#include "orlix/common/ConfigurationKey.h"
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/common/IControlLoopFactory.h"
#include "orlix/driver/local/controller/common/ILoopIn.h"
#include "orlix/driver/local/controller/common/ILoopInFactory.h"
#include "orlix/driver/local/controller/common/ILoopInOut.h"
#include "orlix/driver/local/controller/common/ILoopInOutFactory.h"
#include "orlix/driver/local/controller/common/ILoopOutFactory.h"
#include "orlix/driver/local/controller/common/LoopObjectLookup_p.h"

#include <limits>

namespace Orx {

namespace {

// Runs build, which builds what element of the tree at hand describes; an
// input or output in it that names no object of its kind learns that its
// key lies in element.
template <class Build>
auto buildElement(const char* element, Build&& build) -> decltype(build())
{
    try {
        return build();
    } catch (CLoopObjectLookupException& e) {
        // Caught by reference and rethrown with a bare throw, so one exception object gathers the
        // path from the inside out. For the input of a cascaded loop it is given "Input", then
        // "Output", then "ControlLoop".
        e.addParentElement(element);
        throw;
    }
}

} // namespace

CLocalControllerChannelFactory::CLocalControllerChannelFactory() = default;
CLocalControllerChannelFactory::~CLocalControllerChannelFactory() = default;

std::string CLocalControllerChannelFactory::getTypeName() const
{
    return "Orx::CLocalControllerChannel";
}

IIoChannelInterface*
CLocalControllerChannelFactory::createObjectImpl(const boost::property_tree::ptree& properties)
{
    // Read before the loop is built, so the name is at hand for a look-up error.
    const std::string name = channelNameFromProperties(properties);
    std::shared_ptr<IControlLoop> loop;
    try {
        loop = buildElement("ControlLoop",
                            [&] { return createControlLoop(properties.get_child("ControlLoop")); });
    } catch (CLoopObjectLookupException& e) {
        e.setEntryName(name);
        throw;
    }
    // The channel registers its name when constructed. Holding it here means that an exception
    // while the range is read destroys it and frees the name again.
    std::unique_ptr<CLocalControllerChannel> channel(createControlChannelObject(name, loop));
    // An inverted or unreadable range would let every set point through
    // unclamped; an absent side stays open.
    const double largest = std::numeric_limits<double>::max();
    // The open lower side is -largest, because numeric_limits<double>::min() is the smallest
    // positive normal value, not the most negative one.
    const double minimum =
        ConfigurationKey::readNumber(properties, "SetpointRange.<xmlattr>.Minimum", -largest, largest, -largest);
    // The minimum just read is the lower bound here: with a Minimum of 10, a Maximum of 5 lies
    // outside the permitted 10 to largest. With no Maximum the range is 10 to largest.
    const double maximum =
        ConfigurationKey::readNumber(properties, "SetpointRange.<xmlattr>.Maximum", minimum, largest, largest);
    channel->setSetpointRange(minimum, maximum);
    // Ownership passes to the caller only now that nothing more can fail here.
    return channel.release();
}

CLocalControllerChannel*
CLocalControllerChannelFactory::createControlChannelObject(const std::string& name,
                                                           std::shared_ptr<IControlLoop> loop) const
{
    return new CLocalControllerChannel(name, std::move(loop));
}

std::shared_ptr<IControlLoop>
CLocalControllerChannelFactory::createControlLoop(const boost::property_tree::ptree& tree) const
{
    const std::string type = tree.get<std::string>("Type");
    // The shared pointer takes the new loop at once, so an error in its input or output below
    // frees it.
    std::shared_ptr<IControlLoop> loop(
        CLocalControllerChannel::controlLoopFactories().get(type)->createObject(tree));
    const boost::property_tree::ptree& inputTree = tree.get_child("Input");
    std::shared_ptr<ILoopInInterface> input =
        buildElement("Input", [&] { return createControlLoopInput(inputTree); });
    loop->setInput(input);
    // In this case an "Output" element is not read, even if the entry has one.
    if (tree.get("InputSameAsOutput", false)) {
        // The cast shares ownership with input, so the loop holds one object in both roles and not
        // two that drive the same hardware.
        std::shared_ptr<ILoopOutInterface> output =
            std::dynamic_pointer_cast<ILoopOutInterface>(input);
        if (!output)
            throw CConfigurationException("InputSameAsOutput of a " + type +
                                          " needs an input that is also an output; " +
                                          inputTree.get<std::string>("Type") + " is not");
        loop->setOutput(std::move(output));
    } else {
        // This may come back to createControlLoop for a cascaded loop, which is then complete,
        // with its own input and output, before it is attached here.
        loop->setOutput(buildElement(
            "Output", [&] { return createControlLoopOutput(tree.get_child("Output")); }));
    }
    return loop;
}

std::shared_ptr<ILoopInInterface> CLocalControllerChannelFactory::createControlLoopInput(
    const boost::property_tree::ptree& tree) const
{
    const std::string type = tree.get<std::string>("Type");
    CFactoryRegistry<ILoopInOutFactory>& inOut = CLocalControllerChannel::loopInOutFactories();
    // A type present in both registries is built as an in/out element. That is what lets
    // InputSameAsOutput succeed, since the cast there needs an object with both interfaces.
    if (inOut.exists(type))
        return std::shared_ptr<ILoopInOut>(inOut.get(type)->createObject(tree));
    return std::shared_ptr<ILoopIn>(
        CLocalControllerChannel::loopInFactories().get(type)->createObject(tree));
}

std::shared_ptr<ILoopOutInterface> CLocalControllerChannelFactory::createControlLoopOutput(
    const boost::property_tree::ptree& tree) const
{
    const std::string type = tree.get<std::string>("Type");
    CFactoryRegistry<ILoopInOutFactory>& inOut = CLocalControllerChannel::loopInOutFactories();
    // Without InputSameAsOutput, an in/out type named here gives a second object, separate from
    // the loop's input.
    if (inOut.exists(type))
        return std::shared_ptr<ILoopInOut>(inOut.get(type)->createObject(tree));
    CFactoryRegistry<ILoopOutFactory>& outputs = CLocalControllerChannel::loopOutFactories();
    if (outputs.exists(type))
        return std::shared_ptr<ILoopOut>(outputs.get(type)->createObject(tree));
    // The same tree is passed on, so a cascaded loop has its "Type", "Input" and "Output" directly
    // inside the outer loop's "Output". Each level goes one element deeper, so the recursion ends
    // with the tree.
    return createControlLoop(tree);
}

} // namespace Orx
