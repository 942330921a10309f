/*
 * Builds the simulated multi-I/O devices, plain and buffered, from property trees and checks which
 * I/O objects an entry creates, where their values come from and when they may be used. The
 * fixture tests start with SimulatedBus registered but not connected, hand an entry to a factory
 * and then compare the device's own accessors with the global name servers. Plain devices mostly
 * pass through configure(), which applies the entry once more after creation, while the buffered
 * tests rely on their factory alone. A unique_ptr owns the device, so resetting it is how a test
 * ends the life of the I/O objects too.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/sim/IO/BufferedSimIoDevice.h"
#include "orlix/driver/sim/IO/BufferedSimIoDeviceFactory.h"
#include "orlix/driver/sim/IO/SimIoDevice.h"
#include "orlix/driver/sim/IO/SimIoDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/core/CommunicationStateRequest.h"
#include "orlix/device/io/IAnalogInInterface.h"
#include "orlix/device/io/IAnalogOutInterface.h"
#include "orlix/device/io/IBufferedAnalogInInterface.h"
#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogIn.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

using Orx::CSimIoDevice;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;
using OrxTest::waitFor;

class SimIoDevice : public OrxTest::CSimTestBase
{
protected:
    // Built as the environment builds it: the factory, then setProperties.
    std::unique_ptr<Orx::IDeviceInterface> configure(const boost::property_tree::ptree& entry)
    {
        // The raw pointer gets its owner before setProperties runs, so an exception from there
        // still deletes the device.
        std::unique_ptr<Orx::IDeviceInterface> device(Orx::CSimIoDeviceFactory().createObject(entry));
        device->setProperties(entry);
        return device;
    }

    static boost::property_tree::ptree ioEntry(const std::string& name)
    {
        return OrxTest::deviceEntry(name, "Orx::CSimIoDevice");
    }
};

TEST_F(SimIoDevice, CreatesTheNamedIoObjectsOnly)
{
    boost::property_tree::ptree entry = ioEntry("Rack");
    entry.put("AnalogInName", "AI1");
    entry.put("DigitalOutName", "DO1");
    // An empty name counts as no name: AnalogOut() stays null below, just like DigIn(), whose key
    // is absent.
    entry.put("AnalogOutName", "");
    auto device = configure(entry);
    auto* io = dynamic_cast<CSimIoDevice*>(device.get());
    ASSERT_NE(nullptr, io);
    EXPECT_EQ(Orx::IAnalogInInterface::NameServer.lookup("AI1"), io->AnalogIn());
    EXPECT_EQ(Orx::IDigitalOutInterface::NameServer.lookup("DO1"), io->DigOut());
    EXPECT_EQ(nullptr, io->AnalogOut());
    EXPECT_EQ(nullptr, io->DigIn());
    EXPECT_EQ(device.get(), io->AnalogIn()->device());
    EXPECT_EQ(io, Orx::IMultiIoInterface::NameServer.lookup("Rack"));
    // The entry has no Bus key, yet the device sits on the simulated bus.
    EXPECT_EQ("SimulatedBus", device->getBus()->getName());
}

TEST_F(SimIoDevice, ObjectsAreMadeOnceByTheFirstConfigurationThatNamesThem)
{
    boost::property_tree::ptree first = ioEntry("Rack");
    first.put("DigitalInName", "DI1");
    auto device = configure(first);
    auto* io = dynamic_cast<CSimIoDevice*>(device.get());
    Orx::IDigitalInInterface* digitalIn = io->DigIn();

    boost::property_tree::ptree second = ioEntry("Rack");
    second.put("DigitalInName", "DI2");
    second.put("AnalogOutName", "AO2");
    // Applying a second entry to the same device fills gaps but replaces nothing. The digital
    // input exists already, so DI2 is passed over and the old pointer stays valid for its users;
    // the analog output was still missing, so AO2 is created.
    io->setProperties(second);
    EXPECT_EQ(digitalIn, io->DigIn());
    EXPECT_FALSE(Orx::IDigitalInInterface::NameServer.isRegistered("DI2"));
    EXPECT_EQ(Orx::IAnalogOutInterface::NameServer.lookup("AO2"), io->AnalogOut());
    // The first entry had no AnalogOutName, so this value shows that the device now holds the
    // properties of the second one.
    EXPECT_EQ("AO2", io->properties().get<std::string>("AnalogOutName"));
}

TEST_F(SimIoDevice, InputsTakeTheirValuesFromTheDeviceEntry)
{
    boost::property_tree::ptree entry = ioEntry("Rack");
    entry.put("AnalogInName", "AI1");
    entry.put("DigitalInName", "DI1");
    // The states may be written as hexadecimal text: 0x81 sets bits 0 and 7, and getInputs()
    // returns the same mask, 129.
    entry.put("DigitalInStates", "0x81");
    entry.put("AnalogInValues.Channel1", "30.0");
    auto device = configure(entry);
    auto* io = dynamic_cast<CSimIoDevice*>(device.get());
    // The I/O objects check the bus; the device itself does not.
    EXPECT_THROW(io->DigIn()->getInputs(), Orx::CDeviceAccessException);
    simBus()->connect();
    EXPECT_EQ(0x81u, io->DigIn()->getInputs());
    const double value = io->AnalogIn()->readInput(1);
    // The configured value is the centre of a noise band from 5.0 below to 4.9 above it: 30.0
    // gives 25.0 to 34.9. An exact comparison would fail at random.
    EXPECT_GE(value, 25.0);
    EXPECT_LE(value, 34.9);
}

TEST_F(SimIoDevice, TheDeviceItselfNeverRefusesAndHasNoDictionary)
{
    boost::property_tree::ptree entry = ioEntry("Rack");
    entry.put("ProductType", 7);
    auto device = configure(entry);
    auto* io = dynamic_cast<CSimIoDevice*>(device.get());
    // The ProductType of 7 in the entry has no effect; the device reports 255.
    EXPECT_EQ(255, io->productType());
    // Capturing starts after the configuration, so the list below holds just what the following
    // calls log. The bus stays unconnected throughout, which the calls on the device itself must
    // tolerate.
    CLogCapture sim("SimLogger");
    io->connectToDevice();
    EXPECT_EQ(0u, io->readLastDevErr());
    EXPECT_EQ("unknown", io->getDevErrMsg(3));
    unsigned char buffer[4] = {9, 9, 9, 9};
    const unsigned char value[4] = {1, 2, 3, 4};
    EXPECT_EQ(4u, io->writeObjDicEntry(value, 4, 0x2000, 1, true));
    EXPECT_EQ(4u, io->readObjDicEntry(buffer, 4, 0x2000, 1, false));
    // The write to 0x2000 sub 1 reported 4 bytes and so did the read of the same entry, but the
    // buffer still holds 9: nothing was stored or copied. The returned size is therefore no proof
    // of a transfer.
    EXPECT_EQ(9, buffer[0]);
    io->setCommState(Orx::CCommunicationStateRequest::STOP);
    // The comparison is exact, including the missing blank between the device name and the
    // operation. Index 0x2000 is logged in decimal as 8192, and getDevErrMsg leaves no line.
    const std::vector<std::string> expected = {
        "CSimIoDevice Rackinit",
        "CSimIoDevice RackreadLastDevErr()",
        "CSimIoDevice RackwriteObjDicEntry BufSize 4 ObjDicIndex 8192 ObjDicSub 1 AdjustEndian 1",
        "CSimIoDevice RackreadObjDicEntry BufSize 4 ObjDicIndex 8192 ObjDicSub 1 AdjustEndian 0",
        "CSimIoDevice Rack Communication state request: STOP",
    };
    EXPECT_EQ(expected, sim.messages());
    EXPECT_EQ(io, io->getObjectDictionaryInterface());
}

TEST_F(SimIoDevice, AMissingSimulatedBusLeavesNoDevice)
{
    // Shutting the environment down removes the bus that the fixture registered, so the factory
    // finds none to put the device on.
    environment()->shutdown();
    EXPECT_EQ("Bus SimulatedBus does not exist in bus registry",
              simMessageOf<Orx::CConfigurationException>(
                  [&] { delete Orx::CSimIoDeviceFactory().createObject(ioEntry("Rack")); }));
    // A device given up halfway must not leave its name behind, or later lookups would reach a
    // deleted object.
    EXPECT_FALSE(Orx::IMultiIoInterface::NameServer.isRegistered("Rack"));
}

TEST_F(SimIoDevice, TheBufferedDeviceNamesItsObjectsAfterItselfAndSamplesWhileConnected)
{
    boost::property_tree::ptree entry =
        OrxTest::deviceEntry("Sampler", "Orx::CBufferedSimIoDevice");
    // For the buffered device the mere presence of the key asks for the object, even with an empty
    // value, and the name is derived: Sampler plus _AnalogIn. AnalogOut and DigitalOut have no key
    // and stay null.
    entry.put("AnalogIn", "");
    entry.put("DigitalIn", "");
    entry.put("DigitalInStates", "3");
    entry.put("AnalogInValues.Channel0", "5.0");
    entry.put("AnalogInName", "Ignored");
    std::unique_ptr<Orx::IDeviceInterface> device(
        Orx::CBufferedSimIoDeviceFactory().createObject(entry));
    auto* io = dynamic_cast<Orx::CBufferedSimIoDevice*>(device.get());
    ASSERT_NE(nullptr, io);
    EXPECT_EQ(Orx::IBufferedAnalogInInterface::NameServer.lookup("Sampler_AnalogIn"),
              dynamic_cast<Orx::IBufferedAnalogInInterface*>(io->AnalogIn()));
    EXPECT_EQ(Orx::IDigitalInInterface::NameServer.lookup("Sampler_DigitalIn"), io->DigIn());
    EXPECT_EQ(nullptr, io->AnalogOut());
    EXPECT_EQ(nullptr, io->DigOut());
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("Ignored"));

    auto* input = dynamic_cast<Orx::CBufferedSimAnalogIn*>(io->AnalogIn());
    ASSERT_NE(nullptr, input);
    // The test does not connect the bus first: connectToDevice alone starts the sampling, and the
    // read below is answered.
    io->connectToDevice();
    EXPECT_TRUE(input->isAcquiring());
    // Sampling runs on a worker thread, so the sample count is waited for instead of being checked
    // at once.
    ASSERT_TRUE(waitFor([&] { return input->samplesPerChannel() == 1250; }));
    const double value = input->readInput(0);
    // The buffered input scatters less than the plain one: 5.0 may come back as 4.9 to 5.098.
    EXPECT_GE(value, 4.9);
    EXPECT_LE(value, 5.098);
    io->disconnectFromDevice();
    EXPECT_FALSE(input->isAcquiring());
    io->connectToDevice();
    // Destroyed while sampling: the worker stops before the lock it uses goes.
    device.reset();
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("Sampler_AnalogIn"));
}

// Without an AnalogIn key there is no sampler to start or stop, so connecting and disconnecting
// must cope with a null input.
TEST_F(SimIoDevice, ABufferedDeviceWithoutAnalogInputConnectsToNothing)
{
    boost::property_tree::ptree entry = OrxTest::deviceEntry("Empty", "Orx::CBufferedSimIoDevice");
    std::unique_ptr<Orx::IDeviceInterface> device(
        Orx::CBufferedSimIoDeviceFactory().createObject(entry));
    auto* io = dynamic_cast<Orx::CBufferedSimIoDevice*>(device.get());
    ASSERT_NE(nullptr, io);
    EXPECT_NO_THROW(io->connectToDevice());
    EXPECT_NO_THROW(io->disconnectFromDevice());
    EXPECT_EQ(nullptr, io->AnalogIn());
    EXPECT_EQ(nullptr, io->DigIn());
}

// These factories are asked for their names without the fixture, so getTypeName() must not depend
// on a prepared environment.
TEST(SimIoDeviceFactories, NameTheirTypes)
{
    EXPECT_EQ("Orx::CSimIoDevice", Orx::CSimIoDeviceFactory().getTypeName());
    EXPECT_EQ("Orx::CBufferedSimIoDevice", Orx::CBufferedSimIoDeviceFactory().getTypeName());
}

} // namespace
