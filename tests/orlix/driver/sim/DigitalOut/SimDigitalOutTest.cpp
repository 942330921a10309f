/*
 * Checks the simulated digital outputs, a 32-bit word in which channel n is bit n. writeOutput
 * changes one bit, logs it and tells the channel's listener, while writeOutputs changes several
 * bits under a mask without events. Both writes need a connected bus, but the word can be read
 * back without one. The last device test has two threads write to the same word.
 */
#include "orlix/driver/sim/DigitalOut/SimDigitalOut.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDevice.h"
#include "orlix/driver/sim/DigitalOut/SimDigitalOutDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Orx::CSimDigitalOutDevice;
using OrxTest::CEventRecorder;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;

// Provides a device named DO with all outputs off, on a bus that the tests connect themselves.
class SimDigitalOut : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        device = build<CSimDigitalOutDevice, Orx::CSimDigitalOutDeviceFactory>(
            OrxTest::deviceEntry("DO", "Orx::CSimDigitalOutDevice"));
        ASSERT_NE(nullptr, device);
    }
    void TearDown() override
    {
        // Goes first so that the device is gone before the base fixture takes down its own set-up.
        device.reset();
        CSimTestBase::TearDown();
    }

    std::unique_ptr<CSimDigitalOutDevice> device;
};

TEST_F(SimDigitalOut, WritingOneOutputLogsSetsTheBitAndTellsItsChannel)
{
    simBus()->connect();
    EXPECT_EQ(32, device->getNoOfChannels());
    CEventRecorder listener;
    device->setChannelEventListener(3, &listener);
    CLogCapture sim("SimLogger");
    device->writeOutput(3, true);
    // The first line is the request and the second the resulting word in decimal: bit 3 alone is
    // 8.
    EXPECT_EQ((std::vector<std::string>{"Digital out channel[3]  1", "m_SimulatedOutputs 8"}),
              sim.messages());
    EXPECT_EQ(8u, device->readOutputs());
    EXPECT_TRUE(device->isOn(3));
    EXPECT_EQ(std::vector<int>{2}, listener.events());

    sim.clear();
    device->writeOutput(3, false);
    EXPECT_EQ((std::vector<std::string>{"Digital out channel[3]  0", "m_SimulatedOutputs 0"}),
              sim.messages());
    device->writeOutput(31, true);
    // Channel 3 was switched off before, so only the top bit, 1 << 31, is left.
    EXPECT_EQ(0x80000000u, device->outputStates());
    device->setChannelEventListener(3, nullptr);
}

TEST_F(SimDigitalOut, WriteOutputsKeepsBitsOutsideTheMaskAndDoesNotMaskTheValues)
{
    simBus()->connect();
    CEventRecorder listener;
    device->setChannelEventListener(0, &listener);
    device->writeOutputs(0xFF, 0xF0);
    // The first write left 0xF0. Mask 0x0F keeps those upper bits and adds 0x05, giving 0xF5.
    device->writeOutputs(0x0F, 0x05);
    EXPECT_EQ(0xF5u, device->readOutputs());
    device->writeOutputs(0xFFFFFFFF, 0);
    // After the word is cleared, mask 0x01 with values 0x03 gives 0x03: bit 1 is set although the
    // mask leaves it out. Callers who want the mask to limit the values must apply it themselves.
    device->writeOutputs(0x01, 0x03);
    EXPECT_EQ(0x03u, device->readOutputs());
    // Bit 0 was switched more than once above, and its listener still heard nothing.
    EXPECT_TRUE(listener.events().empty());
    device->setChannelEventListener(0, nullptr);
}

TEST_F(SimDigitalOut, WhileTheBusIsDownWritesAreRefusedAfterTheirLogLine)
{
    simBus()->connect();
    device->writeOutputs(0xFF, 0x10);
    simBus()->disconnect();
    CEventRecorder listener;
    device->setChannelEventListener(0, &listener);
    CLogCapture sim("SimLogger");
    EXPECT_EQ(notConnectedText(),
              simMessageOf<Orx::CDeviceAccessException>([&] { device->writeOutput(0, true); }));
    // The line with the resulting word is absent, because the refusal comes between the request's
    // line and the change.
    EXPECT_EQ((std::vector<std::string>{"Digital out channel[0]  1"}), sim.messages());
    EXPECT_EQ(notConnectedText(), simMessageOf<Orx::CDeviceAccessException>(
                                      [&] { device->writeOutputs(0xFF, 0xFF); }));
    // The 0x10 written while connected survives both refused writes.
    EXPECT_EQ(0x10u, device->outputStates());
    EXPECT_EQ(0x10u, device->readOutputs());
    EXPECT_TRUE(device->isOn(4));
    EXPECT_TRUE(listener.events().empty());
    device->setChannelEventListener(0, nullptr);
}

TEST_F(SimDigitalOut, ChannelsBeyondTheWordAreRefused)
{
    CLogCapture exceptions("ExceptionLogger");
    // The bus is still down here, and the range error is reported all the same.
    EXPECT_EQ("Digital output channel 40 out of range (32)",
              simMessageOf<std::out_of_range>([&] { device->isOn(40); }));
    EXPECT_EQ(1, exceptions.countContaining("Digital output channel 40 out of range (32)"));
    simBus()->connect();
    EXPECT_EQ("Digital output channel 32 out of range (32)",
              simMessageOf<std::out_of_range>([&] { device->isOn(32); }));
    // A shift by the channel number would switch bit channel % 32.
    for (unsigned char channel : {32, 33, 64, 255}) {
        EXPECT_EQ("Channel number " + std::to_string(channel) + " out of range (max. channel 31).",
                  simMessageOf<std::out_of_range>([&] { device->writeOutput(channel, true); }));
    }
    EXPECT_EQ(0u, device->readOutputs());
}

TEST_F(SimDigitalOut, WritersOnTwoThreadsLoseNoBits)
{
    simBus()->connect();
    // Each thread has 16 channels of its own, but all 32 bits share one word. If two writes
    // overlapped in reading and storing it, one could undo the other's bit. Even rounds switch on
    // and odd rounds switch off.
    auto writer = [this](unsigned char first) {
        for (int round = 0; round < 200; ++round)
            for (unsigned char channel = first; channel < first + 16; ++channel)
                device->writeOutput(channel, round % 2 == 0);
    };
    std::thread low(writer, 0);
    std::thread high(writer, 16);
    // Both threads must have finished before the word is read, and a std::thread that is still
    // joinable when destroyed ends the program.
    low.join();
    high.join();
    // The last round (199) switched every output off.
    EXPECT_EQ(0u, device->readOutputs());
    device->writeOutputs(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, device->readOutputs());
}

TEST(SimDigitalOutFactory, NamesItsType)
{
    EXPECT_EQ("Orx::CSimDigitalOutDevice", Orx::CSimDigitalOutDeviceFactory().getTypeName());
}

} // namespace
