// The LED array's inputs and outputs beside its LEDs, on a simulated array
// whose dictionary stands for the array's objects.
#include "orlix/driver/ledarray/LedArrayIO.h"
#include "orlix/driver/ledarray/SimLedArrayDevice.h"
#include "orlix/driver/ledarray/SimLedArrayDeviceFactory.h"
#include "tests/orlix/driver/ledarray/LedArrayTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Orx::CSimLedArrayDevice;
using OrxTest::CIoEvents;
using OrxTest::simMessageOf;
using OrxTest::tree;
using Events = std::vector<std::pair<unsigned short, int>>;

// Builds a twelve-LED, one-bank array "LA" through the simulated factory and drives its analog
// inputs, digital inputs and digital outputs. Tests put raw values into the object dictionary,
// call pollInputs and compare the values and events that follow; outputs go the other way, from a
// write to the byte found in the dictionary. The fixture owns both the array and the listeners
// attached to it, so TearDown detaches them before the environment goes down.
class LedArrayIO : public OrxTest::CLedArrayEnvironment
{
protected:
    void SetUp() override
    {
        CLedArrayEnvironment::SetUp();
        connectSimulatedBus();
        Orx::CSimLedArrayDeviceFactory factory;
        array.reset(dynamic_cast<CSimLedArrayDevice*>(
            factory.createObject(tree({{"<xmlattr>.Name", "LA"},
                                       {"HardwareVersion", "2"},
                                       {"ChannelCount.<xmlattr>.Single", "12"},
                                       {"ChannelCount.<xmlattr>.Bank", "1"},
                                       {"ChannelCount.<xmlattr>.Group", "0"}}))));
        ASSERT_NE(nullptr, array);
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, listeners before the array, so without this the
        // channels would still point at destroyed listeners.
        for (auto* io : listenedTo)
            for (unsigned short n = 0; n < io->getNoOfChannels(); ++n)
                io->setChannelEventListener(n, nullptr);
        CLedArrayEnvironment::TearDown();
    }

    void setWord(unsigned short index, unsigned char sub, std::uint16_t value)
    {
        // The key is the index in the upper 16 bits and the sub-index below: 0x6401 and 1 give
        // 0x64010001. The cast keeps the shift out of signed int.
        array->addObjDicEntry(&value, 2, std::uint32_t(index) << 16 | sub);
    }
    void setByte(unsigned short index, unsigned char sub, std::uint8_t value)
    {
        array->addObjDicEntry(&value, 1, std::uint32_t(index) << 16 | sub);
    }
    std::uint8_t outputByte()
    {
        std::uint8_t value = 0;
        // Reads the dictionary itself and not digitalOut(), so a test sees what reached the array.
        array->readObjDicEntry(&value, 1, 0x6200, 1, true);
        return value;
    }
    void listen(Orx::IIoDeviceInterface* io)
    {
        // One listener per channel, made with the channel's number, which is the first value of a
        // recorded pair.
        for (unsigned short n = 0; n < io->getNoOfChannels(); ++n) {
            listeners.push_back(events.listener(n));
            io->setChannelEventListener(n, listeners.back().get());
        }
        listenedTo.push_back(io);
    }

    std::unique_ptr<CSimLedArrayDevice> array;
    CIoEvents events;
    std::vector<std::unique_ptr<CIoEvents::CListener>> listeners;
    std::vector<Orx::IIoDeviceInterface*> listenedTo;
};

TEST_F(LedArrayIO, ObjectsAreRegisteredUnderTheDeviceName)
{
    EXPECT_EQ(array->analogIn(), Orx::IAnalogInInterface::NameServer.lookup("LAAnalogIn"));
    EXPECT_EQ(array->digitalIn(), Orx::IDigitalInInterface::NameServer.lookup("LADigitalIn"));
    EXPECT_EQ(array->digitalOut(), Orx::IDigitalOutInterface::NameServer.lookup("LADigitalOut"));
    EXPECT_EQ(3, array->analogIn()->getNoOfChannels());
    EXPECT_EQ(16, array->digitalIn()->getNoOfChannels());
    EXPECT_EQ(8, array->digitalOut()->getNoOfChannels());
    EXPECT_EQ(static_cast<Orx::IDeviceInterface*>(array.get()), array->digitalOut()->device());
}

TEST_F(LedArrayIO, AnalogInputsAreThePolledSignedValues)
{
    Orx::CLedArrayAnalogIn* inputs = array->analogIn();
    listen(inputs);
    EXPECT_EQ(0.0, inputs->readInput(2));
    setWord(0x6401, 1, 250);
    // Zero equals the value before the first poll, so channel 1 is missing from the expected
    // events.
    setWord(0x6401, 2, 0);
    // The word is taken as signed 16 bits, so 0xFFFF reads as -1.
    setWord(0x6401, 3, 0xFFFF);
    inputs->pollInputs();
    EXPECT_EQ(250.0, inputs->readInput(0));
    EXPECT_EQ(-1.0, inputs->readInput(2));
    EXPECT_EQ((Events{{0, 1}, {2, 1}}), events.events());

    events.clear();
    inputs->pollInputs();
    EXPECT_TRUE(events.events().empty());
    // Sub-indexes start at 1 and channels at 0, so sub-index 2 is channel 1.
    setWord(0x6401, 2, 7);
    inputs->pollInputs();
    EXPECT_EQ((Events{{1, 1}}), events.events());

    OrxTest::CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ("LED array analog input channel index out of range", simMessageOf<std::range_error>([&] { inputs->readInput(3); }));
    EXPECT_EQ(1, exceptions.count("Exception std::range_error thrown: LED array analog input channel index out of range"));
}

TEST_F(LedArrayIO, DigitalInputChangesAreToldInAscendingOrder)
{
    Orx::CLedArrayDigitalIn* inputs = array->digitalIn();
    listen(inputs);
    setWord(0x6100, 1, 0x0000);
    inputs->pollInputs();
    EXPECT_TRUE(events.events().empty());
    // 0x0901 has bits 0, 8 and 11 set, which are the three channels expected.
    setWord(0x6100, 1, 0x0901);
    inputs->pollInputs();
    EXPECT_EQ((Events{{0, 1}, {8, 1}, {11, 1}}), events.events());
    EXPECT_TRUE(inputs->isOn(8));
    EXPECT_FALSE(inputs->isOn(9));
    // An index past the 16 inputs reads as off, where the analog inputs throw.
    EXPECT_FALSE(inputs->isOn(20));
    EXPECT_FALSE(inputs->isOn(200));
    EXPECT_EQ(0x0901u, inputs->getInputs());
}

TEST_F(LedArrayIO, OutputsAreComposedFromTheKeptByte)
{
    Orx::CLedArrayDigitalOut* outputs = array->digitalOut();
    setByte(0x6200, 1, 0x05);
    EXPECT_EQ(0x05u, outputs->readOutputs());
    // Setting bit 1 turns 0x05 into 0x07, and clearing it gives 0x05 back; the other bits stay as
    // read from the array.
    outputs->writeOutput(1, true);
    EXPECT_EQ(0x07, outputByte());
    outputs->writeOutput(1, false);
    EXPECT_EQ(0x05, outputByte());

    OrxTest::CLogCapture exceptions("ExceptionLogger");
    // Channel 8 is the first past the eight outputs. The write is refused before the byte changes,
    // as the check for 0x05 below shows.
    EXPECT_EQ("LED array digital output channel index out of range",
              simMessageOf<std::range_error>([&] { outputs->writeOutput(8, true); }));
    EXPECT_EQ("LED array digital output channel index out of range", simMessageOf<std::range_error>([&] { outputs->isOn(8); }));
    EXPECT_EQ(2, exceptions.count("Exception std::range_error thrown: LED array digital output channel index out of range"));
    EXPECT_EQ(0x05, outputByte());

    // Value bits outside the mask are written too.
    outputs->writeOutputs(0x07, 0x00);
    // The write before cleared bits 0 to 2, leaving 0x00. Now (0x00 & ~0x03) | 0x04 is 0x04;
    // masking the value as well would give 0.
    outputs->writeOutputs(0x03, 0x04);
    EXPECT_EQ(0x04, outputByte());
    EXPECT_TRUE(outputs->isOn(2));
}

TEST_F(LedArrayIO, TheArraysOutputsAreReadOnceAndNotBeforeAWrite)
{
    Orx::CLedArrayDigitalOut* outputs = array->digitalOut();
    setByte(0x6200, 1, 0xF0);
    // The first operation is a write: it combines with 0.
    outputs->writeOutputs(0x01, 0x01);
    // Had the array's 0xF0 been read first, the result would be 0xF1.
    EXPECT_EQ(0x01, outputByte());
    EXPECT_EQ(0x01u, outputs->readOutputs());

    auto other = std::make_unique<CSimLedArrayDevice>("LB");
    other->addObjDicEntry("\x02", 1, 0x62000001u);
    // This array is constructed directly, without the factory, so the test hands it the bus before
    // the first read.
    other->setBus(environment()->busRegistry().get("SimulatedBus"));
    EXPECT_TRUE(other->digitalOut()->isOn(1));
    // A change made another way is not seen any more.
    const std::uint8_t changed = 0x00;
    other->addObjDicEntry(&changed, 1, 0x62000001u);
    // The dictionary now holds 0, yet bit 1 still reads as on, because the byte kept from the
    // first read answers.
    EXPECT_TRUE(other->digitalOut()->isOn(1));
}

} // namespace
