/*
 * Drives a simulated analog input that delivers its samples in blocks from a worker thread, and
 * checks block sizes, stamps, value ranges, refused arguments and shutdown. The fixture gives each
 * of the eight channels a recorder of its own, so samples flow from the worker into lists the
 * tests can read. Because blocks arrive on another thread, the recorders lock their lists and the
 * tests poll with waitFor. An acquisition runs from connectToDevice until disconnectFromDevice or
 * the device's destruction. A listener local to a test is detached before the test body ends,
 * since the device lives on until TearDown.
 */
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogIn.h"
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDevice.h"
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogInDeviceFactory.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/device/io/ISampleBufferInterface.h"
#include "tests/orlix/driver/sim/SimFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

using Orx::CBufferedSimAnalogInDevice;
using OrxTest::CLogCapture;
using OrxTest::simMessageOf;
using OrxTest::waitFor;
using TimePoint = std::chrono::system_clock::time_point;

// Keeps every block it is given.
class CBlockRecorder : public Orx::ISampleBufferInterface
{
public:
    // The span only views the caller's memory, so the samples are copied into a vector of their
    // own before the call returns.
    void storeSampleDataImpl(const gsl::span<const double>& samples) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.emplace_back(samples.begin(), samples.end());
    }
    // Returns a copy made under the lock, so a test can index it while further blocks arrive.
    std::vector<std::vector<double>> blocks() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }
    // Lets a polling test see the number of blocks without copying all samples.
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<double>> m_blocks;
};

// Notes the device's block stamp after each block, on the worker thread.
class CStampRecorder : public Zub::IEventListener
{
public:
    explicit CStampRecorder(Orx::CBufferedSimAnalogIn* input) : m_input(input) {}
    // The event number is ignored. The stamp is fetched before the lock is taken, so the mutex is
    // not held during a call into the device.
    void deviceEvent(int) override
    {
        const TimePoint stamp = m_input->timeStamp();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stamps.push_back(stamp);
    }
    std::vector<TimePoint> stamps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stamps;
    }

private:
    // Not owned: the input has to outlive the period in which this listener is attached.
    Orx::CBufferedSimAnalogIn* m_input;
    mutable std::mutex m_mutex;
    std::vector<TimePoint> m_stamps;
};

::testing::AssertionResult allWithin(const std::vector<double>& samples, double low, double high)
{
    // The 1e-9 slack absorbs rounding at the bounds. The first sample outside ends the check and
    // is named in the failure; an empty vector succeeds.
    for (double s : samples)
        if (s < low - 1e-9 || s > high + 1e-9)
            return ::testing::AssertionFailure() << s << " outside [" << low << ", " << high << "]";
    return ::testing::AssertionSuccess();
}

class BufferedSimAnalogIn : public OrxTest::CSimTestBase
{
protected:
    void SetUp() override
    {
        CSimTestBase::SetUp();
        device = build<CBufferedSimAnalogInDevice, Orx::CBufferedSimAnalogInDeviceFactory>(
            OrxTest::deviceEntry("Scope", "Orx::CBufferedSimAnalogInDevice"));
        // A fatal assertion leaves SetUp here, so the loop below does not run on a null device.
        ASSERT_NE(nullptr, device);
        for (unsigned char channel = 0; channel < 8; ++channel) {
            // The fixture and the device share ownership of the recorder, so its blocks stay
            // readable after the device is gone.
            recorders.push_back(std::make_shared<CBlockRecorder>());
            device->setBuffer(recorders.back(), channel);
        }
    }
    void TearDown() override
    {
        // The device goes before the base fixture is torn down. A test that has already reset it
        // does no harm, as resetting an empty pointer does nothing.
        device.reset();
        CSimTestBase::TearDown();
    }

    // The newest block of a channel once n blocks have arrived.
    std::vector<double> block(unsigned char channel, std::size_t n)
    {
        // n counts from 1. A timeout is recorded as a failure without ending the test, and at()
        // then throws instead of reading past the end.
        EXPECT_TRUE(waitFor([&] { return recorders[channel]->count() >= n; }));
        return recorders[channel]->blocks().at(n - 1);
    }

    std::unique_ptr<CBufferedSimAnalogInDevice> device;
    std::vector<std::shared_ptr<CBlockRecorder>> recorders;
};

TEST(BufferedSimAnalogInNew, OffersEightChannelsAt6250HzAndOneSharedBuffer)
{
    Orx::CBufferedSimAnalogInDevice device("Fresh");
    EXPECT_EQ(8, device.getNoOfChannels());
    EXPECT_EQ(6250.0, device.sampleRate_Hz());
    EXPECT_EQ(1.0, device.sampleRateRange_Hz().lower());
    EXPECT_EQ(6250.0, device.sampleRateRange_Hz().upper());
    EXPECT_EQ(0, device.samplesPerChannel());
    EXPECT_EQ(2u, static_cast<unsigned int>(device.flags()));
    // Without setBuffer the first and the last channel return the same buffer object.
    EXPECT_EQ(device.buffer(0), device.buffer(7));
    ASSERT_NE(nullptr, device.buffer(0));
    // Before the first block there is no last sample: the simulated value.
    device.setSimulatedInput(4, 2.5);
    EXPECT_EQ(2.5, device.readInput(4));
    // The cast selects the interface part of the device, which is the address the name server
    // hands out.
    EXPECT_EQ(Orx::IBufferedAnalogInInterface::NameServer.lookup("Fresh"),
              static_cast<Orx::IBufferedAnalogInInterface*>(&device));
    EXPECT_TRUE(Orx::IAnalogInInterface::NameServer.isRegistered("Fresh"));
}

TEST_F(BufferedSimAnalogIn, ConnectingDeliversBlocksOf1250SamplesStampedExactly200msApart)
{
    CStampRecorder stamps(device.get());
    device->setChannelEventListener(0, &stamps);
    // Taken before the start, so it is a lower limit for the first stamp.
    const TimePoint before = std::chrono::system_clock::now();
    device->connectToDevice();
    // A cycle lasts 200 ms, so 6250 Hz gives 6250 * 0.2 = 1250 samples per channel.
    EXPECT_EQ(1250u, block(0, 1).size());
    EXPECT_EQ(1250u, block(7, 1).size());
    EXPECT_EQ(1250, device->samplesPerChannel());
    ASSERT_TRUE(waitFor([&] { return stamps.stamps().size() >= 3; }));
    // Stopping first keeps further stamps from arriving while the differences are checked.
    device->disconnectFromDevice();
    const std::vector<TimePoint> seen = stamps.stamps();
    EXPECT_GE(seen[0], before);
    // The equality is exact: stamps taken from a fresh clock reading per block would jitter and
    // fail here.
    EXPECT_EQ(std::chrono::milliseconds(200), seen[1] - seen[0]);
    EXPECT_EQ(std::chrono::milliseconds(200), seen[2] - seen[1]);
    EXPECT_EQ(1.0 / 6250.0, recorders[0]->sampleTime_s());
    EXPECT_EQ(200, recorders[0]->cycleTime_ms());
    device->setChannelEventListener(0, nullptr);
}

// The bounds allow 0.1 to either side of the expected value, which is one percent of 10. Zero is
// the exception, as its samples may not turn negative.
TEST_F(BufferedSimAnalogIn, SamplesLieWithinOnePercentOfTheRangeAndKeepTheirSign)
{
    device->setSimulatedInput(2, 5.0);
    device->setSimulatedInput(1, 25.0);   // clamped to 10
    device->setSimulatedInput(3, -3.0);
    device->setSimulatedInput(4, 0.0);
    // Takes the simulated 1.0 to 2.0 * 1.0 + 1.0 = 3.0. The bounds for channel 0 are still 0.1
    // wide on either side, so the noise itself is not doubled.
    Orx::CLinearScaling scaling(2.0, 1.0);
    device->setSimulatedInput(0, 1.0);
    device->setInputScaling(0, &scaling);

    device->connectToDevice();
    const std::vector<double> two = block(2, 1);
    device->disconnectFromDevice();
    EXPECT_TRUE(allWithin(two, 4.9, 5.098));
    // Once a block has been delivered, a read returns the last sample of that block and no longer
    // the simulated value.
    EXPECT_EQ(two.back(), device->readInput(2));
    // The limit of 10 applies to the simulated value; the noise comes on top, so samples slightly
    // above 10 are valid.
    EXPECT_TRUE(allWithin(recorders[1]->blocks()[0], 9.9, 10.098));
    EXPECT_TRUE(allWithin(recorders[3]->blocks()[0], -3.1, -2.9));
    EXPECT_TRUE(allWithin(recorders[4]->blocks()[0], 0.0, 0.1));
    EXPECT_TRUE(allWithin(recorders[0]->blocks()[0], 2.9, 3.098));
}

TEST_F(BufferedSimAnalogIn, ChannelsBeyondEightAreRefused)
{
    // Channels count from 0, so 8 is the first number that is refused.
    const std::string text = "CBufferedSimAnalogIn Scope: Channel accessed: 8. Channels available: 8";
    CLogCapture exceptions("ExceptionLogger");
    EXPECT_EQ(text, simMessageOf<std::out_of_range>([&] { device->readInput(8); }));
    EXPECT_EQ(1, exceptions.count("Exception std::out_of_range thrown: " + text));
    EXPECT_THROW(device->setSimulatedInput(9, 1.0), std::out_of_range);
    EXPECT_THROW(device->buffer(8), std::out_of_range);
    EXPECT_THROW(device->setBuffer(recorders[0], 200), std::out_of_range);
    EXPECT_THROW(device->setChannelRange(8, Orx::CValueRange<double>(0, 1)), std::out_of_range);
    EXPECT_THROW(device->setInputScaling(8, nullptr), std::out_of_range);
    EXPECT_THROW(device->setBuffer(nullptr, 0), Orx::CNullPointerException);
    // The refused null pointer has left the recorder of channel 0 in place.
    EXPECT_EQ(recorders[0], device->buffer(0));
}

TEST_F(BufferedSimAnalogIn, ARateChangeRestartsTheAcquisitionWithSmallerBlocks)
{
    device->connectToDevice();
    // Waits for a block at the old rate, so the change hits a running acquisition.
    block(0, 1);
    device->setSampleRate_Hz(1000.0);
    EXPECT_TRUE(device->isAcquiring());
    // Looks at the latest block because the number of 1250-sample blocks before the change is not
    // fixed. The new size is 1000 * 0.2 = 200.
    ASSERT_TRUE(waitFor([&] {
        const auto blocks = recorders[0]->blocks();
        return !blocks.empty() && blocks.back().size() == 200u;
    }));
    EXPECT_EQ(0.001, recorders[5]->sampleTime_s());
    EXPECT_EQ(1000.0, device->sampleRate_Hz());
    device->disconnectFromDevice();
}

TEST_F(BufferedSimAnalogIn, RatesOutsideTheOfferedRangeAreRefused)
{
    // Every comparison with NaN is false, so a check that only asks for "too low" or "too high"
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double rate : {0.0, -1.0, 0.5, 6250.5, 12505.0, 1e9, nan}) {
        EXPECT_THROW(device->setSampleRate_Hz(rate), Orx::COutOfRangeException) << rate;
        // A refused rate leaves the old one in force.
        EXPECT_EQ(6250.0, device->sampleRate_Hz());
    }
    EXPECT_NO_THROW(device->setSampleRate_Hz(1.0));
    EXPECT_EQ(1.0, device->sampleRate_Hz());
    // At 5 Hz a cycle holds 5 * 0.2 = 1 sample, while 1 Hz would come to only 0.2 of one.
    device->setSampleRate_Hz(5.0);
    device->connectToDevice();
    EXPECT_EQ(1u, block(0, 1).size()) << "one sample per 200 ms cycle";
}

TEST_F(BufferedSimAnalogIn, StopEndsTheWorkerAndARestartContinuesTheStamps)
{
    CStampRecorder stamps(device.get());
    device->setChannelEventListener(0, &stamps);
    device->connectToDevice();
    device->connectToDevice();   // a second start starts no second worker
    ASSERT_TRUE(waitFor([&] { return stamps.stamps().size() >= 2; }));
    device->disconnectFromDevice();
    EXPECT_FALSE(device->isAcquiring());
    const std::vector<TimePoint> first = stamps.stamps();
    const std::size_t blocks = recorders[0]->count();
    // Every block brought one event. The counts are compared after the stop, because a running
    // worker could be between storing a block and reporting it.
    EXPECT_EQ(first.size(), blocks);

    device->connectToDevice();
    ASSERT_TRUE(waitFor([&] { return stamps.stamps().size() > first.size(); }));
    device->disconnectFromDevice();
    // The first stamp of the second run follows the last one of the first run by one cycle,
    // however long the pause was.
    EXPECT_EQ(std::chrono::milliseconds(200), stamps.stamps()[first.size()] - first.back());
    device->setChannelEventListener(0, nullptr);
}

// The acquisition does not depend on the bus. After destruction a use count of 1 means that only
// the fixture's own list still holds the recorder.
TEST_F(BufferedSimAnalogIn, RunsWithTheBusDownAndStopsWhenDestroyed)
{
    EXPECT_FALSE(simBus()->isConnected());
    device->connectToDevice();
    block(3, 2);
    device.reset();   // joins the worker before anything goes
    // The device let go of the buffers it held: nothing can store any more.
    EXPECT_EQ(1, recorders[3].use_count());
    // Destruction also takes the name out of the name server.
    EXPECT_FALSE(Orx::IAnalogInInterface::NameServer.isRegistered("Scope"));
}

} // namespace
