// The plug-in's registration: what one registerFactories() emission puts
// into the environment's registries.
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/Environment.h"
#include "orlix/core/IBusFactory.h"
#include "orlix/core/ICANControllerFactory.h"
#include "orlix/core/IDeviceFactory.h"
#include "orlix/core/IIoChannelFactory.h"
#include "orlix/driver/canopen/CANopenFactoriesRegistration.h"
#include "tests/support/EnvironmentFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Checks which factories the CANopen plug-in puts into the environment's bus, device, I/O channel
// and CAN controller registries. Registering the plug-in connects it to the environment's
// registerFactories signal, and the factories arrive when that signal is emitted. The tests count
// the log lines of an emission and then look factories up by type name. A name that is already
// taken keeps its first factory, however often the signal is emitted.
class RegistrationTest : public OrxTest::CEnvironmentTestBase
{
};

// Stands for a factory another plug-in registered first.
class CEarlierControllerFactory : public Orx::ICANControllerFactory
{
public:
    // The type name is the registry key. It equals that of the plug-in's own VCI3 factory, so the
    // two compete for one entry.
    std::string getTypeName() const override { return "Zub::CVci3CanController"; }

protected:
    // No controller is created in these tests; the factory serves just to be recognised by its
    // address.
    Zub::ICANController* createObjectImpl(const boost::property_tree::ptree&) override { return nullptr; }
};

// The names must match the factories' type names letter for letter, including the differing
// prefixes, because they are searched for in the log. A factory missing from this list goes
// unnoticed, so a new one has to be added here.
const char* const kRegistered[] = {"Orx::CParloCANopenBus",
                                   // process I/O
                                   "Orx::CDigitalInCANopenDS401", "Orx::CDigitalOutCANopenDS401",
                                   "Orx::CAnalogInCANopenDS401", "Orx::CAnalogInCANopenDS404",
                                   "Orx::CAnalogOutCANopenDS401", "Orx::CAnalogOutCANopenDS404",
                                   "Orx::CMultiIoCANopenDS401", "Orx::CMultiIoCANopenDS404",
                                   "Orx::CControllerKsVario",
                                   // CiA 402 axes
                                   "Orx::CAxisCANopenDS402",
                                   "Orx::CEposAxis",
                                   "Orx::CEpos4Axis",
                                   "Orx::CTmcmAxis",
                                   // axis systems
                                   "Orx::CGyrel", "Orx::CGyrel360", "Orx::CMultiAxisSystem",
                                   // pump axes
                                   "Vantis::CVantisAxis", "Orx::CVantis4Axis", "Orx::CVantis4SimAxis", "Vantis::CVantisSimAxis",
                                   "Orx::CVantis2XLAxis", "Orx::CVantis2XLSimAxis",
                                   // Nanotec SMC axes
                                   "Orx::CSmcAxis", "Orx::CSmcPeristalticPump",
                                   // Elmo axes
                                   "Orx::CElmoAxis",
                                   // pumps
                                   "Orx::CSyringePump", "Orx::CDS434SyringePump", "Orx::CVantisEposSyringePump",
                                   "Orx::CDS434Valve", "Orx::CDS434SyringePumpV0", "Orx::CMelvarAxis",
                                   // CiA 406 encoders
                                   "Orx::CEncoderCANopenDS406",
                                   // I/O channels
                                   "Orx::CBeckhoffAnalogInChannel",
                                   "Zub::CVci3CanController", "Zub::CSystecUsbCanController"};

TEST_F(RegistrationTest, OneEmissionRegistersTheBusDeviceAndControllerFactories)
{
    Orx::registerCANopenPlugin();
    // The capture has to exist before the emission, since the lines are written while the signal
    // runs.
    OrxTest::CLogCapture log("EnvLogger");
    environment()->registerFactories()();
    EXPECT_EQ(1, log.count("Registering CANopen plugin factories"));
    for (const char* name : kRegistered)
        EXPECT_EQ(1, log.count(std::string("Factory ") + name + " registered in registry")) << name;

    EXPECT_EQ("Orx::CParloCANopenBus", environment()->getBusFactoryRegistry().get("Orx::CParloCANopenBus")->getTypeName());
    // get() throws for an unknown name, as the last check of this test shows, so not throwing
    // proves the entry exists.
    EXPECT_NO_THROW(environment()->getDeviceFactoryRegistry().get("Orx::CSyringePump"));
    EXPECT_EQ("Orx::CBeckhoffAnalogInChannel",
              environment()->getIoChannellFactoryRegistry().get("Orx::CBeckhoffAnalogInChannel")->getTypeName());
    Orx::CFactoryRegistry<Orx::ICANControllerFactory>& controllers = environment()->getCANControllerFactoryRegistry();
    EXPECT_EQ("Zub::CVci3CanController", controllers.get("Zub::CVci3CanController")->getTypeName());
    EXPECT_EQ("Zub::CSystecUsbCanController", controllers.get("Zub::CSystecUsbCanController")->getTypeName());
    // Test factories come from the tests, never from the registration.
    EXPECT_THROW(controllers.get("Test::SimCanController"), Orx::CConfigurationException);
}

TEST_F(RegistrationTest, TwoConnectionsRegisterTwiceAndKeepTheFirstFactories)
{
    auto earlier = std::make_shared<CEarlierControllerFactory>();
    // This must precede the emission: the factory that comes first holds the name.
    environment()->getCANControllerFactoryRegistry().put(earlier);
    Orx::registerCANopenPlugin();
    // The second call adds another connection and does not replace the first, so one emission runs
    // the registration twice.
    Orx::registerCANopenPlugin();
    OrxTest::CLogCapture log("EnvLogger");
    environment()->registerFactories()();
    // The line is logged for each attempt, even when the registry keeps an older factory. That is
    // why the VCI3 name counts 2 as well, although neither attempt replaced the earlier factory.
    for (const char* name : kRegistered)
        EXPECT_EQ(2, log.count(std::string("Factory ") + name + " registered in registry")) << name;
    // Shared pointers compare by address, so this proves the same object and not just the same
    // type name.
    EXPECT_EQ(earlier, environment()->getCANControllerFactoryRegistry().get("Zub::CVci3CanController"));
    const auto bus = environment()->getBusFactoryRegistry().get("Orx::CParloCANopenBus");
    // Another emission offers two more bus factories under the same name; the one fetched before
    // must still be there.
    environment()->registerFactories()();
    EXPECT_EQ(bus, environment()->getBusFactoryRegistry().get("Orx::CParloCANopenBus"));
}

} // namespace
