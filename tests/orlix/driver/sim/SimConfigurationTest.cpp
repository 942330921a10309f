// A configuration folder of simulated devices and channels, opened as a
// client would: through the configurator, after the device and simulation
// plug-ins registered themselves.
#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/DeviceFactory.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/driver/sim/AnalogIn/SimAnalogInDevice.h"
#include "orlix/driver/sim/AnalogOut/SimAnalogOutDevice.h"
#include "orlix/driver/sim/DigitalIn/SimDigitalInDevice.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDevice.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using Orx::CEnvironment;
using OrxTest::CEventRecorder;
using OrxTest::simMessageOf;
using OrxTest::waitFor;

// The same wording stands in CSimTestBase::notConnectedText(), which is out of reach here because
// this fixture derives directly from the gtest class. A change of the message has to be made in
// both places.
const std::string kNotConnected = "Data link layer error - bus SimulatedBus not connected";

// The type argument selects the registry: channels are found under their channel class, devices
// under their I/O interface, as with IAnalogInInterface and SimAI.
template <class T> T* lookup(const std::string& name)
{
    return T::NameServer.lookup(name);
}

class SimConfiguration : public ::testing::Test
{
protected:
    // The order matters. The shutdown clears what an earlier test left in the shared environment,
    // and both plug-ins must have registered their factories before the configurator builds
    // objects from the folder. The environment is left configured but not connected. One test
    // calls this a second time to configure again after a shutdown.
    void SetUp() override
    {
        CEnvironment::getInstance()->shutdown();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(ORLIX_CONFIG_DIR "/sim_io");
    }
    void TearDown() override { CEnvironment::getInstance()->shutdown(); }

    // The cast leads from the interface to the simulation's own controls, such as
    // setSimulatedInput. The device is looked up afresh on each call, so no pointer is kept across
    // a shutdown.
    static Orx::CSimAnalogInDevice* analogInDevice()
    {
        return dynamic_cast<Orx::CSimAnalogInDevice*>(lookup<Orx::IAnalogInInterface>("SimAI"));
    }
};

TEST_F(SimConfiguration, ChannelsAreRefusedUntilTheSystemIsConnected)
{
    Orx::CAnalogInChannel* pressure = lookup<Orx::CAnalogInChannel>("Pressure");
    // simMessageOf returns an empty string when nothing is thrown, so a read that wrongly succeeds
    // fails this comparison as well.
    EXPECT_EQ(kNotConnected,
              simMessageOf<Orx::CDeviceAccessException>([&] { pressure->readInput(); }));
    Orx::CAnalogOutChannel* heater = lookup<Orx::CAnalogOutChannel>("Heater");
    EXPECT_EQ(kNotConnected,
              simMessageOf<Orx::CDeviceAccessException>([&] { heater->writeOutput(1.0); }));
    EXPECT_EQ(kNotConnected, simMessageOf<Orx::CDeviceAccessException>(
                                 [&] { lookup<Orx::CDigitalInChannel>("DoorClosed")->isOn(); }));
    EXPECT_EQ(kNotConnected, simMessageOf<Orx::CDeviceAccessException>([&] {
                  lookup<Orx::CControllerChannel>("Temperature")->readActualValue();
              }));
}

TEST_F(SimConfiguration, ConnectedChannelsReadNoisyValuesAndWrittenOutputsReadBack)
{
    CEnvironment::getInstance()->connect();

    // Raw 20.0 with noise, averaged over four reads, then 2 x + 1.
    analogInDevice()->setSimulatedInput(2, 20.0);
    Orx::CAnalogInChannel* pressure = lookup<Orx::CAnalogInChannel>("Pressure");
    // Four reads fill the averaging window with values around 20.0. Without them the checked read
    // could still average in values from before setSimulatedInput and fall outside the band.
    for (int i = 0; i < 4; ++i)
        pressure->readInput();
    const double scaled = pressure->readInput();
    // The raw band is 15.0 to 24.9 and a mean cannot leave it, so after scaling the result lies
    // between 31.0 and 50.8.
    EXPECT_GE(scaled, 2 * 15.0 + 1);
    EXPECT_LE(scaled, 2 * 24.9 + 1);

    // Channel 40 made the output table grow.
    Orx::CAnalogOutChannel* heater = lookup<Orx::CAnalogOutChannel>("Heater");
    auto* outputs = dynamic_cast<Orx::CSimAnalogOutDevice*>(lookup<Orx::IAnalogOutInterface>("SimAO"));
    ASSERT_NE(nullptr, outputs);
    // Channel 40 needs at least 41 entries; the table holds 64.
    EXPECT_EQ(64, outputs->getNoOfChannels());
    heater->writeOutput(7.5);
    EXPECT_EQ(7.5, outputs->getSimulatedOutput(40));
    EXPECT_EQ(7.5, outputs->readOutput(40));
    // The channel refuses 10.5 before the device is touched: the next line still finds the 7.5
    // written earlier.
    EXPECT_THROW(heater->writeOutput(10.5), std::out_of_range);
    EXPECT_EQ(7.5, outputs->getSimulatedOutput(40));

    // The door input is inverted.
    auto* inputs = dynamic_cast<Orx::CSimDigitalInDevice*>(lookup<Orx::IDigitalInInterface>("SimDI"));
    ASSERT_NE(nullptr, inputs);
    Orx::CDigitalInChannel* door = lookup<Orx::CDigitalInChannel>("DoorClosed");
    // Input 3 starts off, which the inverting channel reports as on. Switching the input on turns
    // the answer to false.
    EXPECT_TRUE(door->isOn());
    inputs->setOn(3, true);
    EXPECT_FALSE(door->isOn());

    auto* switches = dynamic_cast<Orx::CSimDigitalOutDevice*>(lookup<Orx::IDigitalOutInterface>("SimDO"));
    ASSERT_NE(nullptr, switches);
    lookup<Orx::CDigitalOutChannel>("Stirrer")->writeOn(true);
    // outputStates() is a bit mask with one bit per output. Comparing with 32, rather than testing
    // bit 5, also shows that no other output was switched.
    EXPECT_EQ(1u << 5, switches->outputStates());

    // A set point settles at once.
    Orx::CControllerChannel* temperature = lookup<Orx::CControllerChannel>("Temperature");
    temperature->writeSetPoint(42.0);
    EXPECT_EQ(42.0, temperature->readActualValue());
    // In the simulation the control value takes on the set point too, so 42.0 is expected from
    // both reads without waiting.
    EXPECT_EQ(42.0, temperature->readControlValue());
}

TEST_F(SimConfiguration, AChannelListenerHearsTheNoiseTimerUntilDisconnect)
{
    Orx::CAnalogInChannel* pressure = lookup<Orx::CAnalogInChannel>("Pressure");
    CEventRecorder listener;
    // The listener is attached before the connect, so it is in place when the timer starts.
    pressure->addEventListener(&listener);
    CEnvironment::getInstance()->connect();
    // The test reads nothing itself, so the events come from the noise timer; waiting for three
    // shows that it repeats.
    ASSERT_TRUE(waitFor([&] { return listener.count() >= 3; }));
    for (int event : listener.events())
        EXPECT_EQ(1, event);

    CEnvironment::getInstance()->disconnect();
    // The first alarm after the bus went down ends the timer: no more events.
    ASSERT_TRUE(waitFor([&] { return !analogInDevice()->isNoiseSimulationRunning(); }));
    // The listener is a local object, but the channel lives until TearDown. It must be detached
    // before the test body ends, or the channel would keep a dangling pointer.
    pressure->removeEventListener(&listener);
}

TEST_F(SimConfiguration, ShutdownWhileTheNoiseTimerRunsCallsNoDestroyedChannel)
{
    Orx::CAnalogInChannel* pressure = lookup<Orx::CAnalogInChannel>("Pressure");
    CEventRecorder listener;
    pressure->addEventListener(&listener);
    CEnvironment::getInstance()->connect();
    ASSERT_TRUE(waitFor([&] { return listener.count() >= 1; }));
    // The channels go first, the devices later; alarms keep coming meanwhile.
    CEnvironment::getInstance()->shutdown();
    // The count is taken once shutdown has returned. Any event after this point would come from a
    // channel or timer that outlived it, and the comparison near the end would show that.
    const std::size_t heard = listener.count();
    EXPECT_FALSE(Orx::CAnalogInChannel::NameServer.isRegistered("Pressure"));
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("SimAI"));
    // A fresh configuration works again, and the old listener hears nothing.
    SetUp();
    CEnvironment::getInstance()->connect();
    CEventRecorder fresh;
    lookup<Orx::CAnalogInChannel>("Pressure")->addEventListener(&fresh);
    // Waiting for two events of the new timer also gives a stray event time to reach the old
    // listener before the counts are compared.
    ASSERT_TRUE(waitFor([&] { return fresh.count() >= 2; }));
    EXPECT_EQ(heard, listener.count());
    // The channel is looked up by name again because the pointer taken at the start belongs to the
    // destroyed configuration.
    lookup<Orx::CAnalogInChannel>("Pressure")->removeEventListener(&fresh);
}

// A factory of a real analog-input device that offers the simulated one as
// its substitute.
class CRealAnalogInFactory : public Orx::CDeviceFactory
{
public:
    std::string getTypeName() const override { return "Test::CRealAnalogInDevice"; }

protected:
    // Throwing here proves the path taken: had the factory tried to build the real device, the
    // test would end with this exception instead of a simulated device.
    Orx::IDeviceInterface* createObjectImpl(const boost::property_tree::ptree&) override
    {
        throw std::logic_error("no hardware in this test");
    }
    const char* simulatedTypeName() const override { return "Orx::CSimAnalogInDevice"; }
};

TEST_F(SimConfiguration, ADeviceMarkedSimulatedBecomesTheSimulatedDevice)
{
    boost::property_tree::ptree entry =
        OrxTest::deviceEntry("RealAI", "Test::CRealAnalogInDevice");
    entry.put("Simulated", "true");
    // The configured bus gives way to the simulated one, as the check of getBus() below shows,
    // while the name RealAI is kept.
    entry.put("Bus", "Can1");
    std::unique_ptr<Orx::IDeviceInterface> device(CRealAnalogInFactory().createObject(entry));
    auto* simulated = dynamic_cast<Orx::CSimAnalogInDevice*>(device.get());
    ASSERT_NE(nullptr, simulated);
    EXPECT_EQ("RealAI", device->getName());
    EXPECT_EQ("SimulatedBus", device->getBus()->getName());
    // Connecting the bus alone is enough for the device to answer; the environment as a whole
    // stays unconnected.
    CEnvironment::getInstance()->busRegistry().get("SimulatedBus")->connect();
    EXPECT_NO_THROW(simulated->readInput(0));
}

TEST_F(SimConfiguration, TheRegistrationLeavesTheSimulatedDeviceFactories)
{
    // The vectors are compared element by element, so this list must follow the alphabetical order
    // in which the registry returns the names. A further factory whose name starts with one of the
    // two prefixes has to be added here.
    const std::vector<std::string> expected = {
        "Orx::CBufferedSimAnalogInDevice", "Orx::CBufferedSimIoDevice",
        "Orx::CSimAnalogInDevice",         "Orx::CSimAnalogOutDevice",
        "Orx::CSimAxis",                   "Orx::CSimControllerDevice",
        "Orx::CSimDigitalInDevice",        "Orx::CSimDigitalOutDevice",
        "Orx::CSimIoDevice"};
    std::vector<std::string> simulated;
    // rfind with position 0 can match at the very beginning only, which makes it a prefix test.
    // Factories with other names, such as those of real devices, are skipped.
    for (const std::string& name : CEnvironment::getInstance()->getDeviceFactoryRegistry().getAllNames())
        if (name.rfind("Orx::CSim", 0) == 0 || name.rfind("Orx::CBufferedSim", 0) == 0)
            simulated.push_back(name);
    EXPECT_EQ(expected, simulated);
}

} // namespace
