/*
 * Exercises the common base of the simulated devices and its factory: the order of construction,
 * the refusal of bus operations while the bus is down, and the simulated object dictionary. A
 * recording subclass notes its life-cycle steps in a static journal, and a matching factory
 * creates it, so tests can compare the steps with an expected list even after the device is gone.
 * The fixture empties that journal once the base fixture has set up the environment. SimulatedBus
 * starts unconnected, and tests connect it at the point from which guarded operations should work.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/SimDeviceFactory.h"
#include "orlix/driver/sim/SimDeviceInterface.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/FactoryRegistry.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/core/IBus.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <boost/property_tree/exceptions.hpp>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Orx::CSimDeviceInterface;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;

// A plain simulated device that notes when it is configured, put on a bus
// and destroyed.
class CRecordingSimDevice : public CSimDeviceInterface
{
public:
    // The journal belongs to the class, not to a device, because the destruction of a device has
    // to be noted too, even of one the test never received. It is shared by the tests of the
    // process and therefore cleared in SetUp.
    static std::vector<std::string>& journal()
    {
        static std::vector<std::string> entries;
        return entries;
    }

    explicit CRecordingSimDevice(const std::string& name) : CSimDeviceInterface(name)
    {
        journal().push_back("create " + name);
    }
    // This body runs before the base class is destroyed, so getName() can still be called here.
    ~CRecordingSimDevice() override { journal().push_back("destroy " + getName()); }

    void setProperties(const boost::property_tree::ptree& properties) override
    {
        // The step is noted before the base class acts, so the journal shows the attempt even if
        // the base throws.
        journal().push_back("setProperties " + getName());
        CSimDeviceInterface::setProperties(properties);
    }
    void setBus(std::shared_ptr<Orx::IBus> bus) override
    {
        // The bus name must be read before the next statement moves the pointer away; afterwards
        // bus would be empty and the journal would say none.
        journal().push_back("setBus " + getName() + " " + (bus ? bus->getName() : "none"));
        CSimDeviceInterface::setBus(std::move(bus));
    }
};

class CRecordingSimDeviceFactory : public Orx::CSimDeviceFactory
{
public:
    std::string getTypeName() const override { return "Test::CRecordingSimDevice"; }
    using Orx::CSimDeviceFactory::createObjectImpl;

protected:
    // Creating the bare object is what a derived factory contributes; configuring it and putting
    // it on the bus happen in the base factory. The new object passes to the caller as a raw
    // pointer.
    Orx::IDeviceInterface* createSimDevice(const std::string& name) const override
    {
        return new CRecordingSimDevice(name);
    }
};

boost::property_tree::ptree entry(const std::string& name)
{
    boost::property_tree::ptree tree;
    // Boost's XML reader stores attributes below the xmlattr node, so this imitates an element
    // with a Name attribute.
    tree.put("<xmlattr>.Name", name);
    tree.put("Type", "Test::CRecordingSimDevice");
    return tree;
}

class SimDevice : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        // Devices owned by a test are destroyed after its last check, so their destroy entries
        // would otherwise show up in the next test's journal.
        CRecordingSimDevice::journal().clear();
    }

    // A device built by the factory, on "SimulatedBus".
    std::unique_ptr<CSimDeviceInterface> build(const std::string& name = "Dev")
    {
        CRecordingSimDeviceFactory factory;
        return std::unique_ptr<CSimDeviceInterface>(
            dynamic_cast<CSimDeviceInterface*>(factory.createObject(entry(name))));
    }
};

TEST_F(SimDevice, FactoryConfiguresTheDeviceThenPutsItOnTheSimulatedBus)
{
    boost::property_tree::ptree tree = entry("Dev");
    // This bus name is overridden: the device ends up on SimulatedBus, and the journal shows no
    // attempt with CanBus1.
    tree.put("Bus", "CanBus1");
    CRecordingSimDeviceFactory factory;
    std::unique_ptr<Orx::IDeviceInterface> device(factory.createObject(tree));
    ASSERT_NE(nullptr, device);
    EXPECT_EQ("Dev", device->getName());
    ASSERT_NE(nullptr, device->getBus());
    EXPECT_EQ("SimulatedBus", device->getBus()->getName());
    EXPECT_EQ(simBus(), dynamic_cast<CSimDeviceInterface&>(*device).simBus());
    // The properties are applied before the bus is set, so setProperties of a simulated device
    // cannot count on having a bus.
    const std::vector<std::string> expected = {"create Dev", "setProperties Dev",
                                               "setBus Dev SimulatedBus"};
    EXPECT_EQ(expected, CRecordingSimDevice::journal());
}

TEST_F(SimDevice, AMissingSimulatedBusDeletesTheDeviceBuiltSoFar)
{
    environment()->shutdown();   // a fresh environment: no "SimulatedBus"
    CRecordingSimDeviceFactory factory;
    EXPECT_EQ("Bus SimulatedBus does not exist in bus registry",
              simMessageOf<Orx::CConfigurationException>(
                  [&] { delete factory.createObject(entry("Dev")); }));
    // The destroy entry comes from the factory's own clean-up: as createObject throws, the delete
    // in the test never receives a pointer. There is no setBus entry because the search for the
    // bus fails first.
    const std::vector<std::string> expected = {"create Dev", "setProperties Dev", "destroy Dev"};
    EXPECT_EQ(expected, CRecordingSimDevice::journal());
}

TEST_F(SimDevice, AnEntryWithoutANameCreatesNothing)
{
    CRecordingSimDeviceFactory factory;
    boost::property_tree::ptree tree;
    tree.put("Type", "Test::CRecordingSimDevice");
    // The name is read before any device is created, so the missing attribute ends the call with
    // an empty journal.
    EXPECT_THROW(delete factory.createObject(tree), boost::property_tree::ptree_bad_path);
    EXPECT_TRUE(CRecordingSimDevice::journal().empty());
}

TEST_F(SimDevice, GuardedOperationsAreRefusedWhileTheBusIsDownAndChangeNothing)
{
    std::unique_ptr<CSimDeviceInterface> device = build();
    const unsigned char value[2] = {1, 2};
    unsigned char read[2] = {7, 7};

    // Each call is paired with its name so that a failed check in the loop tells which operation
    // it was. The lambdas run in that loop, while the bus is still down.
    const std::vector<std::pair<const char*, std::function<void()>>> guarded = {
        {"connectToDevice", [&] { device->connectToDevice(); }},
        {"readLastDevErr", [&] { device->readLastDevErr(); }},
        {"readObjDicEntry", [&] { device->readObjDicEntry(read, 2, 0x2000, 0, false); }},
        {"writeObjDicEntry", [&] { device->writeObjDicEntry(value, 2, 0x2000, 0, false); }},
        {"setCommState",
         [&] { device->setCommState(Orx::CCommunicationStateRequest::START); }},
    };
    // The refusal has to come before the trace output: a refused operation must not appear in the
    // log as if it had been carried out.
    CLogCapture sim("SimLogger");
    for (const auto& operation : guarded) {
        EXPECT_EQ(notConnectedText(),
                  simMessageOf<Orx::CDeviceAccessException>(operation.second))
            << operation.first;
    }
    EXPECT_TRUE(sim.messages().empty()) << "a refused operation logged";
    EXPECT_EQ(7, read[0]);

    // What works without the bus.
    EXPECT_EQ("unknown error", device->getDevErrMsg(42));
    EXPECT_EQ(device.get(), device->getObjectDictionaryInterface());
    // Locking twice on one thread must not block, so the lock has to be recursive, and two unlocks
    // balance it.
    device->lockDeviceAccess();
    device->lockDeviceAccess();
    device->unlockDeviceAccess();
    device->unlockDeviceAccess();
    // Preloading needs no bus. The key addresses index 0x2001 sub 3, so it does not disturb the
    // read of 0x2000 sub 0 below.
    device->addObjDicEntry(value, 2, 0x20010003);

    simBus()->connect();
    // The refused write stored nothing.
    device->readObjDicEntry(read, 2, 0x2000, 0, false);
    // Reading an entry that does not exist leaves the buffer alone; 1 here would mean that the
    // refused write had been stored after all.
    EXPECT_EQ(7, read[0]);
    EXPECT_NO_THROW(device->connectToDevice());
    EXPECT_EQ(0u, device->readLastDevErr());
}

TEST_F(SimDevice, APreloadedEntryIsReadOnceTheBusIsUp)
{
    std::unique_ptr<CSimDeviceInterface> device = build();
    const unsigned char value[4] = {0x78, 0x56, 0x34, 0x12};
    // The key holds the index in its upper 16 bits and the sub-index below: 0x20010003 is read
    // back as index 0x2001, sub 3.
    device->addObjDicEntry(value, 4, 0x20010003);
    simBus()->connect();
    std::array<unsigned char, 4> read{};
    EXPECT_EQ(4u, device->readObjDicEntry(read.data(), 4, 0x2001, 3, false));
    // The bytes return in the order they were stored. The outer parentheses keep the macro from
    // splitting its argument at the commas inside the braces.
    EXPECT_EQ((std::array<unsigned char, 4>{0x78, 0x56, 0x34, 0x12}), read);
}

TEST_F(SimDevice, ReadAndWriteReturnTheBufferSizeAndIgnoreTheByteOrderFlag)
{
    std::unique_ptr<CSimDeviceInterface> device = build();
    simBus()->connect();
    const unsigned char value[4] = {1, 2, 3, 4};
    EXPECT_EQ(4u, device->writeObjDicEntry(value, 4, 0x2001, 1, true));
    std::array<unsigned char, 8> read{};
    // Eight bytes are asked of a four-byte entry and 8 is returned, so the result does not tell
    // how much was stored. The array starts zeroed, so its last four bytes show merely that no
    // other data was put there.
    EXPECT_EQ(8u, device->readObjDicEntry(read.data(), 8, 0x2001, 1, false));
    EXPECT_EQ((std::array<unsigned char, 8>{1, 2, 3, 4, 0, 0, 0, 0}), read);
    std::array<unsigned char, 8> readSwapped{};
    EXPECT_EQ(8u, device->readObjDicEntry(readSwapped.data(), 8, 0x2001, 1, true));
    EXPECT_EQ(read, readSwapped);
    // An entry never written: no error, buffer untouched, result bufSize.
    std::array<unsigned char, 3> untouched{9, 9, 9};
    EXPECT_EQ(3u, device->readObjDicEntry(untouched.data(), 3, 0x3000, 0, false));
    EXPECT_EQ((std::array<unsigned char, 3>{9, 9, 9}), untouched);
}

TEST_F(SimDevice, TracesDictionaryAccessAndStateRequests)
{
    std::unique_ptr<CSimDeviceInterface> device = build("Dev");
    simBus()->connect();
    // The capture begins after the device is built and the bus connected, which keeps their
    // messages out of the exact comparison.
    CLogCapture sim("SimLogger");
    const unsigned char value[4] = {1, 2, 3, 4};
    device->writeObjDicEntry(value, 4, 8193, 1, true);
    unsigned char read[2];
    device->readObjDicEntry(read, 2, 24576, 255, false);
    device->setCommState(Orx::CCommunicationStateRequest::RESET_DEVICE);
    // Neighbouring literals join, so this is three messages. Index and sub-index appear in decimal
    // and the byte-order flag as 1 or 0.
    const std::vector<std::string> expected = {
        "CSimDeviceInterface DevwriteObjDicEntry BufSize 4 ObjDicIndex 8193 ObjDicSub 1 "
        "AdjustEndian 1",
        "CSimDeviceInterface DevreadObjDicEntry BufSize 2 ObjDicIndex 24576 ObjDicSub 255 "
        "AdjustEndian 0",
        "CSimDeviceInterface Dev Communication state request: RESET_DEVICE",
    };
    EXPECT_EQ(expected, sim.messages());
}

TEST_F(SimDevice, NullDataWithASizeIsRefused)
{
    std::unique_ptr<CSimDeviceInterface> device = build();
    EXPECT_THROW(device->addObjDicEntry(nullptr, 4, 0x20000000), Orx::CNullPointerException);
    // With the bus connected, the null pointer is the remaining reason for the two refusals below.
    // The preload above needs no bus and checks its pointer all the same.
    simBus()->connect();
    EXPECT_THROW(device->writeObjDicEntry(nullptr, 4, 0x2000, 0, false),
                 Orx::CNullPointerException);
    EXPECT_THROW(device->readObjDicEntry(nullptr, 4, 0x2000, 0, false),
                 Orx::CNullPointerException);
}

TEST_F(SimDevice, ADeviceOnNoSimulatedBusIsRefusedLikeADisconnectedOne)
{
    // Built directly instead of by the factory, this device is never given a bus. SimulatedBus is
    // connected next, so the refusals can only stem from the device having none.
    CSimDeviceInterface device("Loose");
    simBus()->connect();
    EXPECT_EQ(nullptr, device.simBus());
    EXPECT_THROW(device.connectToDevice(), Orx::CDeviceAccessException);
    EXPECT_THROW(device.readLastDevErr(), Orx::CDeviceAccessException);
    // The error text needs no bus, and code 0 gets the same answer as code 42 does elsewhere.
    EXPECT_EQ("unknown error", device.getDevErrMsg(0));
}

} // namespace
