// The configuration folders of this plug-in's process I/O and CiA 434 pumps,
// opened as a client opens them (through the configurator, after the device,
// simulation and CANopen plug-ins registered) on twins of every node:
// connect, read, write, switch, dose, disconnect, shut down.
#include "orlix/core/BremaEnvironmentConfigurator.h"
#include "orlix/core/IoChannelRegistry.h"
#include "orlix/device/RegisterDevicePlugin.h"
#include "orlix/device/io/AnalogInChannel.h"
#include "orlix/device/io/AnalogOutChannel.h"
#include "orlix/device/io/ControllerChannel.h"
#include "orlix/device/io/DigitalInChannel.h"
#include "orlix/device/io/DigitalOutChannel.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/device/io/IMultiIoInterface.h"
#include "orlix/device/pump/IPumpInterface.h"
#include "orlix/device/valve/IValve.h"
#include "orlix/driver/canopen/AnalogIn/AnalogInCANopenDS401.h"
#include "orlix/driver/canopen/Controller/ControllerKsVario.h"
#include "orlix/driver/canopen/Pump/DS434SyringePump.h"
#include "orlix/driver/canopen/Pump/DS434SyringePumpV0.h"
#include "orlix/driver/canopen/valve/DS434Valve.h"
#include "orlix/driver/sim/SimPlugin.h"
#include "tests/orlix/driver/canopen/ProcessIoNetwork.h"
#include "tests/support/parlo/BeckhoffTestCoupler.h"
#include "tests/support/parlo/DS401TestSlaves.h"
#include "tests/support/parlo/DS404TestTwin.h"
#include "tests/support/parlo/KsVarioTestPeer.h"
#include "tests/support/parlo/TestPumpSlave.h"
#include "tests/support/parlo/TestSdoServer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zub;
using ParloTest::localValue;
using ParloTest::setLocalValue;

namespace {

// Gives null when the channel is of another kind than T. The pointer is not owned by the caller
// and is good only as long as the environment keeps the channel.
template <class T>
T* channel(const std::string& name)
{
    return dynamic_cast<T*>(Orx::CEnvironment::getInstance()->ioChannelRegistry().get(name).get());
}

class ConfigurationFoldersTest : public ProcessIoTest::ProcessIoNetworkTest
{
protected:
    // The three plug-ins and the tests' controller, then the folder.
    void open(const std::string& folder)
    {
        // Whatever an earlier test left behind goes first. The instance is fetched after the
        // shutdown, so no pointer from before it is used.
        Orx::CEnvironment::getInstance()->shutdown();
        Orx::CEnvironment* environment = Orx::CEnvironment::getInstance();
        Orx::registerDevicePlugin();
        Orx::registerSimPlugin();
        Orx::registerCANopenPlugin();
        // Copying the address into a local lets the slot below capture the bus alone and not the
        // fixture.
        Zub::CSimCanBus* simBus = &network.simBus();
        // Connected before the configurator runs, so the test factories are in place when the
        // signal fires. They tie the folder's CANopen bus to the simulated one.
        environment->registerFactories().connect([simBus] { OrxTest::registerCANopenTestFactories(simBus); });
        Orx::CBremaEnvironmentConfigurator().configureEnvironment(std::string(ORLIX_CONFIG_DIR "/") + folder);
        environment->connect();
    }
    void TearDown() override
    {
        // The drivers disconnect while the twins and the vario peer can still answer; the peer
        // closes last. It is null in a test that does not create it.
        Orx::CEnvironment::getInstance()->disconnect();
        ProcessIoNetworkTest::TearDown();
        if (vario)
            vario->close();
    }

    // Only the process I/O test fills this. The peer is not made through addNode, so this class
    // has to close it itself.
    std::unique_ptr<ParloTest::CTestSdoServer> vario;
};

// Turns a unit into the 32-bit code that the pump's dictionary holds.
std::uint32_t canopenUnit(const Orx::SiUnits::CUnit& unit, Orx::SiUnits::CUnit::eUnitType type)
{
    return unit.toCANopenUnit(type).value();
}

// Volumes are in µl and flows in µl/min. One ml per mm over a travel of 5000 µm gives 5 ml, which
// is the 5000 in the volume objects; 60000 µl/min is a maximum flow of 1000 µl/s.
void preparePump(ParloTest::CTestPumpSlave& twin)
{
    using Orx::SiUnits::CUnit;
    twin.init();
    setLocalValue(twin, 0x6043, 0, canopenUnit(CUnit(-6, 68, 1), CUnit::BASE_UNIT));
    setLocalValue(twin, 0x6041, 0, canopenUnit(CUnit(-6, 68, 60), CUnit::DERIVED_UNIT));
    setLocalValue(twin, 0x6033, 0, canopenUnit(CUnit(-6, 68, 1), CUnit::DERIVED_UNIT));
    setLocalValue(twin, 0x6035, 0, canopenUnit(CUnit(-6, 68, 1), CUnit::DERIVED_UNIT));
    setLocalValue(twin, 0x6023, 1, 1);
    setLocalValue(twin, 0x6023, 2, 1);
    setLocalValue(twin, 0x6028, 0, 5000);
    setLocalValue(twin, 0x602A, 0, 5000);
    setLocalValue(twin, 0x6029, 0, 60000);
    setLocalValue(twin, 0x2043, 0, 6);
    setLocalValue(twin, 0x2041, 0, 5000);
    setLocalValue(twin, 0x6026, 0, 5000);
}

} // namespace

TEST_F(ConfigurationFoldersTest, ProcessIoFolderRunsOnItsNodes)
{
    // The groups have to cover the channels that the folder uses on node 5: the heater, for one,
    // sits on sub-index 2 of 0x6411, hence two analog outputs.
    ParloTest::CDS401TestSlave& io = addNode<ParloTest::CDS401TestSlave>(
        5, std::vector<ParloTest::CDS401Group>{{DS401_DIGITAL_INPUTS, 1, CANOPEN_UNSIGNED8},
                                               {DS401_DIGITAL_OUTPUTS, 1, CANOPEN_UNSIGNED8},
                                               {DS401_ANALOG_OUTPUTS, 2, CANOPEN_INTEGER16}});
    ParloTest::CDS401TestSlave& block = addNode<ParloTest::CDS401TestSlave>(
        6, std::vector<ParloTest::CDS401Group>{{DS401_DIGITAL_OUTPUTS, 1, CANOPEN_UNSIGNED8},
                                               {DS401_ANALOG_INPUTS, 2, CANOPEN_INTEGER16}});
    ParloTest::CDS404TestTwin& sensors = addNode<ParloTest::CDS404TestTwin>(7);
    ParloTest::CDS404TestTwin& actuators = addNode<ParloTest::CDS404TestTwin>(8);
    ParloTest::CDS404TestTwin& beagle = addNode<ParloTest::CDS404TestTwin>(10);
    ParloTest::CBeckhoffTestCoupler& coupler = addNode<ParloTest::CBeckhoffTestCoupler>(11);
    // The KS Vario is played by a plain SDO server on the same simulated bus. Its objects are
    // filled in and it is connected before the folder opens, because open() connects the drivers
    // straight away.
    vario = std::make_unique<ParloTest::CTestSdoServer>(network.simBus(), 20);
    CANopenTest::setCiA301Objects(*vario);
    ParloTest::serveKsVario(*vario, 2);
    vario->connect();
    open("canopen_io");

    // The terminal's channel picks one byte out of the five: 13 is 0x0D, the second lowest. The
    // value is longer than 32 bits, hence the 64-bit literal.
    ASSERT_TRUE(setLocalValue(coupler, 0x2A00, 1, 0x0A0B0C0D0Eull));
    EXPECT_EQ(13.0, channel<Orx::CAnalogInChannel>("Terminal")->readInput());
    // This input counts in tenths, so 505 reads as 50.5.
    ASSERT_TRUE(setLocalValue(sensors, 0x7130, 1, 505));
    EXPECT_TRUE(OrxTest::waitFor([] { return channel<Orx::CAnalogInChannel>("Level")->readInput() == 50.5; }));
    // The CiA 401 output takes the value unscaled, 7.0 as 7, whereas the CiA 404 output further
    // down multiplies by 100.
    channel<Orx::CAnalogOutChannel>("Heater")->writeOutput(7.0);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(io, 0x6411, 2) == 7; }));
    // 0x08 is bit 3, the input that the folder gives to the door; the stirrer below is bit 1 of
    // the outputs, 0x02.
    ASSERT_TRUE(setLocalValue(io, 0x6000, 1, 0x08));
    EXPECT_TRUE(channel<Orx::CDigitalInChannel>("Door")->isOn());
    channel<Orx::CDigitalOutChannel>("Stirrer")->writeOn(true);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(io, 0x6200, 1) == 0x02; }));
    // 12.25 x 10 = 122.5 is rounded up to 123. The object's bytes are stored low byte first and
    // are put together by hand.
    channel<Orx::CControllerChannel>("Oven")->writeSetPoint(12.25);
    EXPECT_EQ(123, static_cast<short>(vario->object(0x2476, 1)[0] | (vario->object(0x2476, 1)[1] << 8)));
    // This value is a REAL32, so the twin is given the bits of the float; 36.5 is exact in binary
    // and can be compared with ==.
    float bathValue = 36.5f;
    std::uint32_t bathBits = 0;
    std::memcpy(&bathBits, &bathValue, sizeof bathBits);
    ASSERT_TRUE(setLocalValue(beagle, 0x6400, 2, bathBits));
    EXPECT_TRUE(OrxTest::waitFor([] { return channel<Orx::CControllerChannel>("Bath")->readActualValue() == 36.5; }));

    auto* blockDevice = Orx::IMultiIoInterface::NameServer.lookup("Block401");
    // Output 4 is bit 4 of the block's first output byte, 0x10.
    blockDevice->DigOut()->writeOutput(4, true);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(block, 0x6200, 1) == 0x10; }));
    EXPECT_EQ(2, Orx::IAnalogInInterface::NameServer.lookup("BeagleIn")->getNoOfChannels() / 4);
    // Channel 3 is sub-index 4, and 1.5 x 100 = 150 hundredths.
    Orx::IAnalogOutInterface::NameServer.lookup("Actuators")->writeOutput(3, 1.5);
    EXPECT_TRUE(OrxTest::waitFor([&] { return localValue(actuators, 0x7300, 4) == 150; }));

    // The simulated entries are the simulation's devices, not CANopen drivers.
    Orx::IAnalogInInterface* simulated = Orx::IAnalogInInterface::NameServer.lookup("SimCiA401In");
    EXPECT_EQ(nullptr, dynamic_cast<Orx::CAnalogInCANopenDS401*>(simulated));
    // The registration is checked separately, because a cast that gives null would also be the
    // result for a null pointer and would not prove that the simulated device exists.
    EXPECT_TRUE(Orx::IControllerInterface::NameServer.isRegistered("SimVario"));
    EXPECT_EQ(nullptr, dynamic_cast<Orx::CControllerKsVario*>(Orx::IControllerInterface::NameServer.lookup("SimVario")));
    EXPECT_TRUE(Orx::IMultiIoInterface::NameServer.isRegistered("SimBlock404"));
}

TEST_F(ConfigurationFoldersTest, PumpFolderDosesSwitchesAndServesThePumpsIo)
{
    // The flag chooses the firmware generation of the twin: false for the current one, true for
    // the older one, which has its own driver class.
    ParloTest::CTestPumpSlave& current = addNode<ParloTest::CTestPumpSlave>(30, false);
    preparePump(current);
    // Set before the folder opens, so that the twin already has three positions when the drivers
    // connect. With only two, the switch to position 2 below would be out of range.
    ASSERT_TRUE(setLocalValue(current, 0x6061, 1, 3)) << "a valve of three positions";
    ParloTest::CTestPumpSlave& older = addNode<ParloTest::CTestPumpSlave>(31, true);
    preparePump(older);
    open("canopen_ds434");

    auto* pump = dynamic_cast<Orx::CDS434SyringePump*>(Orx::IPumpInterface::NameServer.lookup("Pump"));
    ASSERT_NE(pump, nullptr);
    EXPECT_TRUE(pump->isEnabled());
    // Nothing in this test gives the twin a 250, so the value has to come from the folder's
    // configuration.
    EXPECT_EQ(250.0, pump->deviceProperty(0));
    ASSERT_NE(nullptr, pump->valve());
    // Driver positions count from 0 and device positions from 1, so 2 is sent as 3.
    pump->valve()->switchToPosition(2);
    EXPECT_EQ(3u, localValue(current, 0x6064, 0));
    pump->dispense(100.0, 10.0);
    EXPECT_TRUE(pump->isPumping());
    pump->stopPumping();

    // Pump inputs are not scaled: the raw 321 reads as 321.0.
    current.setAnalogInput(0, 321);
    EXPECT_EQ(321.0, channel<Orx::CAnalogInChannel>("Pressure")->readInput());
    // 0x2 is bit 1, the input named BottleEmpty; the lamp is output bit 2, 0x4.
    current.setDigitalInputs(0x2);
    EXPECT_TRUE(channel<Orx::CDigitalInChannel>("BottleEmpty")->isOn());
    channel<Orx::CDigitalOutChannel>("Lamp")->writeOn(true);
    EXPECT_EQ(0x4u, current.digitalOutputs());

    auto* oldPump = dynamic_cast<Orx::CDS434SyringePumpV0*>(Orx::IPumpInterface::NameServer.lookup("OldPump"));
    ASSERT_NE(oldPump, nullptr);
    EXPECT_TRUE(oldPump->isEnabled());
    // The older pump is moved in the other direction, so between them the two pumps cover both
    // ways of dosing, and both are stopped before TearDown disconnects them.
    oldPump->aspirate(50.0, 10.0);
    EXPECT_TRUE(oldPump->isPumping());
    oldPump->stopPumping();
}
