/*
 * Simulates analog inputs with a worker thread that makes a block of noisy samples, passes it to
 * the sample buffers, raises a channel event and pauses until the next cycle. The block holds the
 * channels one after another, and readInput() takes the last sample of a channel's part. Block,
 * input values, rate and buffers are shared under the device lock, the ranges under their own
 * mutex, and scalings, sample count and running flag are atomic. Starting and stopping take the
 * control mutex first, and the device lock only inside it.
 */
#include "orlix/driver/sim/AnalogIn/BufferedSimAnalogIn.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/LinearScaling.h"
#include "orlix/common/LoggedThrow.h"
#include "orlix/core/DeviceInterface.h"
#include "orlix/device/DeviceAcessGuard.h"
#include "orlix/device/io/ISampleBufferInterface.h"
#include "orlix/device/io/StdVectorSampleBuffer.h"
#include "orlix/driver/sim/SimChannelCheck_p.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace Orx {

namespace {

using Clock = std::chrono::system_clock;
constexpr std::size_t kChannels = CBufferedSimAnalogIn::NumberOfChannels;
constexpr double kMaximumRate_Hz = 6250.0;
// At 6250 Hz a cycle gives 1250 samples per channel, 10000 for all eight, so the store below holds
// 20000. It grows with this value.
constexpr std::int64_t kCycleTime_ms = 200;
// Twice what one cycle needs at the highest offered rate.
constexpr std::size_t kBlockSize = std::size_t(2 * kMaximumRate_Hz * kChannels * kCycleTime_ms / 1000);

} // namespace

class CBufferedSimAnalogInPrivate
{
public:
    CBufferedSimAnalogInPrivate(CBufferedSimAnalogIn* q, IDeviceInterface* device)
        : q_ptr(q), m_Samples(kBlockSize, 0.0), m_InputValues(kChannels, 0.0), m_Device(device),
          m_Flags(2u)
    {
        // Before C++20 a default-constructed atomic holds no defined value, so each pointer is set
        // explicitly.
        for (auto& scaling : m_InputScalings)
            scaling = nullptr;
        m_ChannelRanges.fill(CValueRange<double>(-10.0, 10.0));
        m_Buffers.fill(std::make_shared<CStdVectorSampleBuffer>());
    }

    // Valid channels are 0 to 7. It reads only constant state for the check, so callers may use it
    // with or without the device lock.
    void throwIfChannelOutOfRange(unsigned int channel) const
    {
        if (channel < m_ChannelCount)
            return;
        SimDetail::throwOutOfRange("CBufferedSimAnalogIn " + deviceName()
                                   + ": Channel accessed: " + std::to_string(channel)
                                   + ". Channels available: " + std::to_string(m_ChannelCount));
    }

    std::string deviceName() const { return m_Device != nullptr ? m_Device->getName() : q_name; }

    void acquisitionLoop();
    void makeBlock();

    // The worker raises events through this pointer, so it must have ended before the owner goes.
    CBufferedSimAnalogIn* const q_ptr;
    std::string q_name;
    double m_SampleRate_Hz = kMaximumRate_Hz;
    const CValueRange<double> m_SampleRateRange_Hz{1.0, kMaximumRate_Hz};
    const std::int64_t m_CycleTime_ms = kCycleTime_ms;
    // The clock's epoch, which marks that no block has been made yet.
    const Clock::time_point m_InvalidTimeStamp{};
    Clock::time_point m_TimeStamp{};
    const unsigned char m_ChannelCount = kChannels;
    // Set without the device lock while the worker reads them.
    std::array<std::atomic<CLinearScaling*>, kChannels> m_InputScalings;
    // Guards the ranges alone. Where both locks are needed, the device lock is taken first.
    mutable std::mutex m_RangeMutex;
    std::array<CValueRange<double>, kChannels> m_ChannelRanges;
    // The block and the values below change only under the device lock.
    std::vector<double> m_Samples;
    std::vector<double> m_InputValues;
    // Atomic because samplesPerChannel() and the worker's loop read it without the device lock. 0
    // until the first block.
    std::atomic<std::int32_t> m_SamplesPerChannel{0};
    std::array<std::shared_ptr<ISampleBufferInterface>, kChannels> m_Buffers;
    IDeviceInterface* const m_Device;
    const CBufferedAnalogInDeviceFlags m_Flags;

    // Start and stop one at a time; the worker waits on wake between cycles.
    std::mutex m_ControlMutex;
    // Assigned and joined only under the control mutex. It must not be joinable when a new thread
    // is assigned, or the program terminates.
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    std::mutex m_WakeMutex;
    std::condition_variable m_Wake;
};

// Makes and delivers one block; the caller holds the device lock.
void CBufferedSimAnalogInPrivate::makeBlock()
{
    if (m_TimeStamp == m_InvalidTimeStamp) {
        // Only the first stamp comes from the clock; later ones are counted on from it, also after
        // a stop and restart.
        m_TimeStamp = Clock::now();
    } else {
        // Stamps advance by exactly the previous block's duration.
        const auto period = std::chrono::microseconds(
            static_cast<std::int64_t>(std::trunc(1000000.0 / m_SampleRate_Hz)));
        // At a steady 6250 Hz this adds 160 µs times 1250 samples, 200 ms. It needs the old sample
        // count, so it must come before the new one is stored.
        m_TimeStamp += std::chrono::duration_cast<Clock::duration>(period * m_SamplesPerChannel.load());
    }
    // 6250 Hz gives 1250 samples. Below 5 Hz the result is 0: nothing is stored, no event is
    // raised, and readInput() falls back to the simulated value.
    const auto samples =
        static_cast<std::int32_t>(std::trunc(m_CycleTime_ms / 1000.0 * m_SampleRate_Hz));
    m_SamplesPerChannel = samples;

    for (std::size_t c = 0; c < m_ChannelCount; ++c) {
        // Loaded once, so the whole block of a channel uses one scaling even if another is set
        // meanwhile.
        const CLinearScaling* scaling = m_InputScalings[c];
        const double value = m_InputValues[c];
        const double base = scaling != nullptr ? scaling->getScaledValue(value) : value;
        CValueRange<double> range;
        {
            std::lock_guard<std::mutex> lock(m_RangeMutex);
            range = m_ChannelRanges[c];
        }
        // The noise band is one hundredth of the channel's range: 0.2 for -10 to 10.
        const double width = (range.upper() - range.lower()) * 0.01;
        double* block = m_Samples.data() + c * samples;
        for (std::int32_t k = 0; k < samples; ++k) {
            const int r = std::rand();
            // The remainder of 0 to 99 spreads the sample over the band around the base: with a
            // width of 0.2 and a base of 5, from 4.9 to 5.098.
            double s = (r % 100) * width / 100 + (base - width * 0.5);
            // Noise never changes the sign of the value: -0.0 counts as negative.
            if (std::signbit(s) != std::signbit(base))
                s = -s;
            block[k] = s;
        }
    }
    if (samples > 0) {
        for (std::size_t c = 0; c < m_ChannelCount; ++c) {
            // The span points into the block store, which the next cycle overwrites.
            m_Buffers[c]->storeSampleData(
                gsl::span<const double>(m_Samples.data() + c * samples, samples), m_TimeStamp);
        }
    }
}

void CBufferedSimAnalogInPrivate::acquisitionLoop()
{
    while (m_Running) {
        {
            CDeviceAcessGuard guard(m_Device);
            makeBlock();
        }
        // Listeners run without the device lock.
        if (m_SamplesPerChannel > 0)
            q_ptr->emitChannelEvent(IIoDeviceInterface::ALL_CHANNELS, 1);
        // The pause starts after the work, so a real cycle lasts slightly longer than the cycle
        // time. The predicate ends the wait early, or skips it, once the running flag is cleared.
        std::unique_lock<std::mutex> lock(m_WakeMutex);
        if (m_CycleTime_ms > 0)
            m_Wake.wait_for(lock, std::chrono::milliseconds(m_CycleTime_ms),
                            [this] { return !m_Running; });
    }
}

CBufferedSimAnalogIn::CBufferedSimAnalogIn(const std::string& name, IDeviceInterface* device)
    : IBufferedAnalogInInterface(name), d(std::make_unique<CBufferedSimAnalogInPrivate>(this, device))
{
    d->q_name = name;
}

CBufferedSimAnalogIn::~CBufferedSimAnalogIn()
{
    // The worker uses both this object and its private part, and destroying a joinable std::thread
    // would terminate the program.
    stopDataAquisition();
}

double CBufferedSimAnalogIn::readInput(unsigned char channel)
{
    CDeviceAcessGuard guard(d->m_Device);
    d->throwIfChannelOutOfRange(channel);
    const std::int32_t samples = d->m_SamplesPerChannel;
    // No block yet: no last sample to give.
    if (samples <= 0)
        return d->m_InputValues[channel];
    // With 1250 samples, channel 2 covers 2500 to 3749, and index 3749 is read.
    return d->m_Samples[(channel + 1) * std::size_t(samples) - 1];
}

void CBufferedSimAnalogIn::setBuffer(std::shared_ptr<ISampleBufferInterface> buffer,
                                     unsigned char channel)
{
    d->throwIfChannelOutOfRange(channel);
    CNullPointerException::throwIfNull(buffer.get(), "CBufferedSimAnalogIn " + d->deviceName()
                                                         + ": null sample buffer for channel "
                                                         + std::to_string(channel));
    CDeviceAcessGuard guard(d->m_Device);
    // The sample time is in seconds, 0.00016 at 6250 Hz. The cycle time is handed over by
    // startDataAquisition().
    buffer->setSampleTime(1.0 / d->m_SampleRate_Hz);
    d->m_Buffers[channel] = std::move(buffer);
}

std::shared_ptr<ISampleBufferInterface> CBufferedSimAnalogIn::buffer(unsigned char channel) const
{
    d->throwIfChannelOutOfRange(channel);
    CDeviceAcessGuard guard(d->m_Device);
    // The returned copy shares ownership, so the buffer stays alive for the caller even if another
    // is set.
    return d->m_Buffers[channel];
}

long CBufferedSimAnalogIn::samplesPerChannel() const
{
    return d->m_SamplesPerChannel;
}

const std::chrono::system_clock::time_point& CBufferedSimAnalogIn::timeStamp() const
{
    // The worker changes the stamp under the device lock; the caller gets a
    // copy that stays as it is until this thread asks again.
    thread_local std::chrono::system_clock::time_point stamp;
    // The thread's one stamp serves all objects of this class, so asking another object overwrites
    // it too.
    CDeviceAcessGuard guard(d->m_Device);
    stamp = d->m_TimeStamp;
    return stamp;
}

void CBufferedSimAnalogIn::setInputScaling(unsigned char channel, IScalingInterface* scaling)
{
    d->throwIfChannelOutOfRange(channel);
    // A null pointer fails the cast as well, so it does not remove a scaling set earlier. The
    // scaling must outlive its use by the worker.
    if (auto* linear = dynamic_cast<CLinearScaling*>(scaling))
        d->m_InputScalings[channel] = linear;
}

void CBufferedSimAnalogIn::setChannelRange(unsigned char channel, CValueRange<double> range)
{
    d->throwIfChannelOutOfRange(channel);
    std::lock_guard<std::mutex> lock(d->m_RangeMutex);
    // An input value set earlier is not clamped again; the new range affects the noise of later
    // blocks and later calls of setSimulatedInput().
    d->m_ChannelRanges[channel] = range;
}

const CBufferedAnalogInDeviceFlags& CBufferedSimAnalogIn::flags() const
{
    return d->m_Flags;
}

void CBufferedSimAnalogIn::setSampleRate_Hz(double rate)
{
    // The check below is a negated inside test so that NaN, for which each comparison is false, is
    // refused too.
    const CValueRange<double>& offered = d->m_SampleRateRange_Hz;
    // One block must fit the sample store, and a rate must give samples.
    if (!(rate >= offered.lower() && rate <= offered.upper())) {
        const std::string text = "CBufferedSimAnalogIn " + d->deviceName()
                                 + ": sample rate out of the offered range.";
        const COutOfRangeException error(offered.lower(), rate, offered.upper(), text);
        logThrow("COutOfRangeException", error.what());
        throw error;
    }
    // A running worker is stopped first and started again afterwards; the start hands the buffers
    // the new sample time and restarts the noise sequence. When idle, the buffers get it at the
    // next start.
    const bool was = isAcquiring();
    if (was)
        stopDataAquisition();
    {
        CDeviceAcessGuard guard(d->m_Device);
        d->m_SampleRate_Hz = rate;
    }
    // Outside the device lock: starting takes the control lock first and
    // the device lock inside it, so holding the device lock here would
    // invert that order.
    if (was)
        startDataAquisition();
}

double CBufferedSimAnalogIn::sampleRate_Hz() const
{
    CDeviceAcessGuard guard(d->m_Device);
    return d->m_SampleRate_Hz;
}

CValueRange<double> CBufferedSimAnalogIn::sampleRateRange_Hz() const
{
    return d->m_SampleRateRange_Hz;
}

unsigned short CBufferedSimAnalogIn::getNoOfChannels() const
{
    return d->m_ChannelCount;
}

IDeviceInterface* CBufferedSimAnalogIn::device()
{
    return d->m_Device;
}

void CBufferedSimAnalogIn::setSimulatedInput(unsigned char channel, double value)
{
    CDeviceAcessGuard guard(d->m_Device);
    d->throwIfChannelOutOfRange(channel);
    CValueRange<double> range;
    {
        // Taken inside the device lock, the same order as in makeBlock().
        std::lock_guard<std::mutex> lock(d->m_RangeMutex);
        range = d->m_ChannelRanges[channel];
    }
    // For a range of -10 to 10, 12 is stored as 10.
    d->m_InputValues[channel] = std::min(std::max(value, range.lower()), range.upper());
}

void CBufferedSimAnalogIn::setInputsFromProperties(const boost::property_tree::ptree& tree)
{
    for (unsigned int channel = 0; channel < d->m_ChannelCount; ++channel) {
        // The device lock is taken anew for each channel, so a block made meanwhile can mix old
        // and new values.
        setSimulatedInput(static_cast<unsigned char>(channel),
                          SimDetail::configuredAnalogInput(tree, channel));
    }
}

void CBufferedSimAnalogIn::startDataAquisition()
{
    std::lock_guard<std::mutex> control(d->m_ControlMutex);
    if (d->m_Running)
        return;
    // A fixed seed restarts the same rand sequence at each start. The seed is global to the
    // process, so other users of rand are affected too.
    std::srand(0);
    {
        CDeviceAcessGuard guard(d->m_Device);
        for (const auto& buffer : d->m_Buffers) {
            buffer->setCycleTime(d->m_CycleTime_ms);
            buffer->setSampleTime(1.0 / d->m_SampleRate_Hz);
        }
    }
    // Set before the thread exists; otherwise the loop could find it false and end at once.
    d->m_Running = true;
    try {
        d->m_Thread = std::thread([this] { d->acquisitionLoop(); });
    } catch (...) {
        // Without this reset, isAcquiring() would report a worker that does not exist and later
        // starts would return early.
        d->m_Running = false;
        throw;
    }
}

// The caller must not hold the device lock, because the worker may need it to finish its block
// before it can be joined. Nor may the worker itself call this, as it would be joining itself.
void CBufferedSimAnalogIn::stopDataAquisition()
{
    std::lock_guard<std::mutex> control(d->m_ControlMutex);
    if (!d->m_Running.exchange(false)) {
        if (d->m_Thread.joinable())
            d->m_Thread.join();
        return;
    }
    {
        // Passing through the wake mutex ensures that the worker is either already waiting or has
        // yet to test the flag. Otherwise the notification could fall between its test and its
        // wait, and the join would take the full pause.
        std::lock_guard<std::mutex> lock(d->m_WakeMutex);
    }
    d->m_Wake.notify_all();
    d->m_Thread.join();
}

bool CBufferedSimAnalogIn::isAcquiring() const
{
    // Can already be false while stopDataAquisition() is still waiting for the last block.
    return d->m_Running;
}

} // namespace Orx
