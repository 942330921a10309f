// The element-factory registries of the local controller channels and the
// two channel factories: what a channel entry builds, in which registry each
// type is looked up, and what a broken entry leaves behind.
#include "orlix/driver/local/LocalControllerChannelFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/driver/local/BremaVivuR40ControlChannelFactory.h"
#include "orlix/driver/local/BremaVivuR40Controller.h"
#include "orlix/driver/local/LocalControllerChannel.h"
#include "orlix/driver/local/controller/common/IControlLoop.h"
#include "orlix/driver/local/controller/common/IControlLoopFactory.h"
#include "orlix/driver/local/controller/common/ILoopInFactory.h"
#include "orlix/driver/local/controller/common/ILoopInOutFactory.h"
#include "orlix/driver/local/controller/common/ILoopOutFactory.h"
#include "orlix/driver/local/controller/controlloop/ConditionalControlLoop.h"
#include "orlix/driver/local/controller/controlloopinput/AnalogChannelLoopIn.h"
#include "orlix/driver/local/controller/controlloopinput/PT1Element.h"
#include "orlix/driver/local/controller/controlloopoutput/AnalogChannelLoopOut.h"
#include "tests/orlix/driver/local/LocalIoFixture.h"
#include "tests/support/LogCapture.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Orx::CLocalControllerChannel;
using Strings = std::vector<std::string>;

// Builds local controller channels from configuration text and checks the objects or the errors
// that result. The helpers pid, analogInput and analogOutput assemble a ControlLoop body; build
// wraps it in an entry named Loop1 and runs a factory on it, while failure expects an error and
// returns its text. Types are looked up in separate registries for loops, inputs, outputs and
// elements that are both. The objects that the entries refer to, such as Temp and Heater, come
// from the fixture, so whether an entry works depends on the kind of object behind the name.
const char* const PidParameters = "<Enabled>false</Enabled>"
                                  "<PIDParam Name=\"Test\" K=\"1\" Ti=\"1\" Td=\"0\" "
                                  "DerivativeGainLimit=\"10\" MinU=\"0\" MaxU=\"100\" "
                                  "DisabledU=\"0\" SampleTime_ms=\"20\" Setpoint=\"0\"/>";

// Only writes the text. The channel name is looked up when the loop is built, so a missing name or
// one of the wrong kind fails in build, not here. The same text serves for an outer loop and for a
// cascaded one.
std::string analogInput(const std::string& channel)
{
    return "<Input><Type>Orx::CAnalogChannelLoopIn</Type><Channel>" + channel +
           "</Channel></Input>";
}

std::string analogOutput(const std::string& channel)
{
    return "<Output><Type>Orx::CAnalogChannelLoopOut</Type><Channel>" + channel +
           "</Channel></Output>";
}

// Makes createObjectImpl callable from a test, so that the implementation's own exception can be
// seen. Errors that come through createObject are expected as CConfigurationException instead.
class CExposedFactory : public Orx::CLocalControllerChannelFactory
{
public:
    using CLocalControllerChannelFactory::createObjectImpl;
};

class LocalChannelFactory : public OrxTest::CLocalIoFixture
{
protected:
    // A channel entry named Loop1 around a ControlLoop body.
    std::unique_ptr<CLocalControllerChannel> build(const std::string& loopBody,
                                                   const std::string& more = "",
                                                   Orx::IIoChannelFactory* factory = nullptr)
    {
        // Without a factory argument the plain channel factory is used. Another factory must make
        // a CLocalControllerChannel or a class derived from it, or the cast below fails.
        Orx::IIoChannelFactory& used = factory ? *factory : m_factory;
        // The text in more follows the ControlLoop element as its sibling, which is where
        // SetpointRange belongs.
        std::unique_ptr<Orx::IIoChannelInterface> channel(used.createObject(tree(
            "<ChannelName>Loop1</ChannelName><ControlLoop>" + loopBody + "</ControlLoop>" + more)));
        auto* local = dynamic_cast<CLocalControllerChannel*>(channel.get());
        EXPECT_NE(nullptr, local);
        // Both pointers refer to the same object. The first must give up ownership before the
        // second takes it, or the channel would be deleted twice.
        channel.release();
        return std::unique_ptr<CLocalControllerChannel>(local);
    }

    // The wiring is placed inside the loop body, after the parameters. It holds the Input and
    // Output elements and, where used, InputSameAsOutput.
    static std::string pid(const std::string& wiring)
    {
        return std::string("<Type>Orx::CPIDControlLoop</Type>") + PidParameters + wiring;
    }

    // Expects the body to fail with a CConfigurationException and returns its message. A channel's
    // name is checked in two name servers, that of its class and that of IControllerChannel; a
    // failed build must leave Loop1 in neither, because each build uses this same name.
    std::string failure(const std::string& loopBody)
    {
        const std::string message =
            OrxTest::messageOf<Orx::CConfigurationException>([&] { build(loopBody); });
        EXPECT_FALSE(CLocalControllerChannel::NameServer.isRegistered("Loop1"));
        EXPECT_FALSE(Orx::IControllerChannel::NameServer.isRegistered("Loop1"));
        return message;
    }

    Orx::CLocalControllerChannelFactory m_factory;
};

TEST_F(LocalChannelFactory, RegistriesRefillWithTheirDefaultsInOrder)
{
    EXPECT_EQ((Strings{"Orx::CConditionalControlLoop", "Orx::CPIDControlLoop",
                       "Orx::CTwoLevelControlLoop"}),
              CLocalControllerChannel::controlLoopFactories().getAllNames());
    EXPECT_EQ((Strings{"Orx::CAnalogChannelLoopIn"}),
              CLocalControllerChannel::loopInFactories().getAllNames());
    EXPECT_EQ((Strings{"Orx::CPT1Element"}),
              CLocalControllerChannel::loopInOutFactories().getAllNames());

    // The registry is emptied before the capture opens, so the capture sees only the refill.
    CLocalControllerChannel::loopOutFactories().clear();
    OrxTest::CLogCapture env("EnvLogger");
    // Calling loopOutFactories is itself what refills the empty registry. The messages then show
    // the order of registration, which differs from the sorted order of getAllNames: CPWMLoopOut
    // is logged before CDigitalChannelLoopOut.
    EXPECT_EQ(6, CLocalControllerChannel::loopOutFactories().count());
    EXPECT_EQ((Strings{"Factory Orx::CAnalogChannelLoopOut registered in registry",
                       "Factory Orx::CPWMLoopOut registered in registry",
                       "Factory Orx::CDigitalChannelLoopOut registered in registry",
                       "Factory Orx::CAnalogTwoQuadrantLoopOut registered in registry",
                       "Factory Orx::CPWMTwoQuadrantLoopOut registered in registry",
                       "Factory Orx::CPumpLoopOut registered in registry"}),
              env.messages());
    // Filled, a registry is left alone.
    env.clear();
    // The result is not needed; the call alone would log registrations if the registry were filled
    // again.
    CLocalControllerChannel::loopOutFactories();
    EXPECT_TRUE(env.messages().empty());
}

TEST_F(LocalChannelFactory, BuildsTheLoopWithItsElementsAndTheSetPointRange)
{
    EXPECT_EQ("Orx::CLocalControllerChannel", m_factory.getTypeName());
    auto channel = build(pid(analogInput("Temp") + analogOutput("Heater")),
                         "<SetpointRange Maximum=\"80\"/>");
    EXPECT_EQ("Loop1", channel->getName());
    std::shared_ptr<Orx::IControlLoop> loop = channel->controlLoop();
    EXPECT_EQ("Orx::CPIDControlLoop", loop->getTypeName());
    EXPECT_NE(nullptr, dynamic_cast<Orx::CAnalogChannelLoopIn*>(loop->inputElement().get()));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CAnalogChannelLoopOut*>(loop->outputElement().get()));
    EXPECT_EQ(80.0, channel->maximumSetpoint());
    // The entry sets only Maximum. The missing minimum becomes the most negative finite double,
    // which leaves the range open downwards.
    EXPECT_EQ(-std::numeric_limits<double>::max(), channel->minimumSetpoint());
}

// With InputSameAsOutput set, the input's type is looked up among the elements that work both
// ways. CPT1Element is one of them; CAnalogChannelLoopIn is an input only, so the second entry
// fails with a message naming that type.
TEST_F(LocalChannelFactory, InputSameAsOutputUsesOneElementBothWays)
{
    {
        // The Output element is not read, whatever it names.
        auto channel = build(pid("<Input><Type>Orx::CPT1Element</Type></Input>"
                                 "<InputSameAsOutput>true</InputSameAsOutput>"
                                 "<Output><Type>Orx::CNothing</Type></Output>"));
        std::shared_ptr<Orx::IControlLoop> loop = channel->controlLoop();
        EXPECT_NE(nullptr, dynamic_cast<Orx::CPT1Element*>(loop->inputElement().get()));
        // Compares the pointers: both sides must hold the very same object, not two of the same
        // type.
        EXPECT_EQ(loop->inputElement(), loop->outputElement());
    }

    // The flag is written as 1 here and as true above; both forms switch it on.
    const std::string message =
        failure(pid(analogInput("Temp") + "<InputSameAsOutput>1</InputSameAsOutput>"));
    EXPECT_NE(std::string::npos, message.find("Orx::CAnalogChannelLoopIn")) << message;
}

TEST_F(LocalChannelFactory, AnOutputOfLoopTypeIsACascadedLoop)
{
    // The cascaded loop is written inside the outer Output element, with its own parameters, Input
    // and Output. The outer loop reads Temp and has the inner loop as its output; the inner loop
    // reads Temp2 and drives Heater.
    auto channel = build(pid(analogInput("Temp") +
                             "<Output><Type>Orx::CConditionalControlLoop</Type>"
                             "<Parameters UpperLimit=\"80\" U_Disabled=\"0\" Setpoint=\"0\" "
                             "SampleTime_ms=\"20\"/>" +
                             analogInput("Temp2") + analogOutput("Heater") + "</Output>"));
    auto inner = std::dynamic_pointer_cast<Orx::CConditionalControlLoop>(
        channel->controlLoop()->outputElement());
    // Stops the test here on null, since the next lines dereference the pointer.
    ASSERT_NE(nullptr, inner);
    EXPECT_NE(nullptr, dynamic_cast<Orx::CAnalogChannelLoopIn*>(inner->inputElement().get()));
    EXPECT_NE(nullptr, dynamic_cast<Orx::CAnalogChannelLoopOut*>(inner->outputElement().get()));
}

TEST_F(LocalChannelFactory, AnUnknownTypeFailsInTheRegistryAskedLast)
{
    // An output may be an output element or a loop, so its type can be looked up in more than one
    // registry. The message names only the type, and it reads the same as for an unknown input
    // type below.
    EXPECT_EQ("Factory Orx::CNothing does not exist in factory registry",
              failure(pid(analogInput("Temp") + "<Output><Type>Orx::CNothing</Type></Output>")));
    EXPECT_EQ("Factory Orx::CNothing does not exist in factory registry",
              failure(pid("<Input><Type>Orx::CNothing</Type></Input>" + analogOutput("Heater"))));
    // An output type is no input.
    EXPECT_EQ("Factory Orx::CAnalogChannelLoopOut does not exist in factory registry",
              failure(pid("<Input><Type>Orx::CAnalogChannelLoopOut</Type><Channel>Heater</Channel>"
                          "</Input>" +
                          analogOutput("Heater"))));
    // Here the type is known and the channel name is not, so the error comes from the object
    // lookup and names the entry, the key and the missing object.
    EXPECT_EQ("Channel Loop1: key ControlLoop.Output.Channel names Nowhere, but no object of "
              "that name exists",
              failure(pid(analogInput("Temp") + analogOutput("Nowhere"))));
}

// The messages give the entry, the key's path and the name found there, followed either by the
// statement that no such object exists or by its actual and its expected kind. The path starts at
// the channel entry: an inner loop's Input.Channel below ControlLoop.Output becomes
// ControlLoop.Output.Input.Channel.
TEST_F(LocalChannelFactory, AnInputOrOutputNamingNoObjectOfItsKindNamesTheEntryAndTheKey)
{
    // The start of a cascaded loop's body; the cases append its Input and Output.
    const std::string conditional = "<Type>Orx::CConditionalControlLoop</Type>"
                                    "<Parameters UpperLimit=\"80\" U_Disabled=\"0\" "
                                    "Setpoint=\"0\" SampleTime_ms=\"20\"/>";
    struct SCase
    {
        std::string loopBody;
        std::string message;
    };
    // Each entry has exactly one wrong reference, so its message can only concern that one. In the
    // first, Heater is right as the output and wrong as the input; in the fourth, the channel
    // Heater is right and only the Device attribute is wrong, which puts <xmlattr> into the path.
    const std::vector<SCase> cases = {
        {pid(analogInput("Heater") + analogOutput("Heater")),
         "Channel Loop1: key ControlLoop.Input.Channel names Heater, which is an analog output "
         "channel, not an analog input channel"},
        {pid(analogInput("Nobody") + analogOutput("Heater")),
         "Channel Loop1: key ControlLoop.Input.Channel names Nobody, but no object of that name "
         "exists"},
        {pid(analogInput("Temp") + "<Output><Type>Orx::CPumpLoopOut</Type><Pump>Heater</Pump>"
                                   "</Output>"),
         "Channel Loop1: key ControlLoop.Output.Pump names Heater, which is an analog output "
         "channel, not a pump"},
        {pid(analogInput("Temp") + "<Output><Type>Orx::CAnalogTwoQuadrantLoopOut</Type>"
                                   "<DigitalOut Device=\"Temp2\" Negative=\"1\" Positive=\"2\"/>"
                                   "<Channel>Heater</Channel></Output>"),
         "Channel Loop1: key ControlLoop.Output.DigitalOut.<xmlattr>.Device names Temp2, which "
         "is an analog input channel, not a digital output device"},
        // A cascaded loop's elements: the path goes through the outer output.
        {pid(analogInput("Temp") + "<Output>" + conditional + analogInput("Switch") +
             analogOutput("Heater") + "</Output>"),
         "Channel Loop1: key ControlLoop.Output.Input.Channel names Switch, which is a digital "
         "output channel, not an analog input channel"},
        {pid(analogInput("Temp") + "<Output>" + conditional + analogInput("Temp2") +
             analogOutput("Nobody") + "</Output>"),
         "Channel Loop1: key ControlLoop.Output.Output.Channel names Nobody, but no object of "
         "that name exists"},
    };
    // The cases can share the name Loop1 because failure checks after each one that the name is
    // free again.
    for (const SCase& c : cases)
        EXPECT_EQ(c.message, failure(c.loopBody));
}

TEST_F(LocalChannelFactory, AMissingKeyGetsThePropertyTreesError)
{
    CExposedFactory factory;
    // Leaves out the ControlLoop, the Output and the Input in turn. The first element is spelled
    // as std::string because the list needs a single element type; the other two already are
    // strings through concatenation.
    for (const std::string& entry : {std::string("<ChannelName>Loop1</ChannelName>"),
                                     "<ChannelName>Loop1</ChannelName><ControlLoop>" +
                                         pid(analogInput("Temp")) + "</ControlLoop>",
                                     "<ChannelName>Loop1</ChannelName><ControlLoop>" +
                                         pid(analogOutput("Heater")) + "</ControlLoop>"}) {
        // Calls the implementation directly, so the property tree's exception arrives with its own
        // type.
        EXPECT_THROW(factory.createObjectImpl(tree(entry)), boost::property_tree::ptree_bad_path)
            << entry;
    }
    EXPECT_FALSE(CLocalControllerChannel::NameServer.isRegistered("Loop1"));
}

TEST_F(LocalChannelFactory, TheVivuR40FactoryBuildsItsOwnChannel)
{
    Orx::CBremaVivuR40ControlChannelFactory factory;
    EXPECT_EQ("Orx::CBremaVivuR40Controller", factory.getTypeName());
    // Passes the same kind of entry to the other factory. build has already cast the result to
    // CLocalControllerChannel, so the check below shows that the channel is of the more specific
    // class as well.
    auto channel = build(pid(analogInput("Temp") + analogOutput("Heater")), "", &factory);
    EXPECT_NE(nullptr, dynamic_cast<Orx::CBremaVivuR40Controller*>(channel.get()));
}

} // namespace
