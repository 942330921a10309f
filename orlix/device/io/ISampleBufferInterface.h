// The buffer into which a buffered analog-input device writes one channel's
// sample blocks. It holds exactly the latest block; readers bracket their
// reading of the block and its time stamp with beginAccess and endAccess.
#pragma once

#include "orlix/device/orlix_device_export.h"

#include <gsl/span>

#include <chrono>
#include <cstdint>
#include <memory>

namespace Orx {

class ISampleBufferInterfacePrivate;

class ORLIX_DEVICE_EXPORT ISampleBufferInterface
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Keeps one block.
    virtual void storeSampleDataImpl(const gsl::span<const double>& samples) = 0;
    virtual ~ISampleBufferInterface();

    // Stores the block, then stamps it.
    void storeSampleData(const gsl::span<const double>& samples, const TimePoint& stamp);
    // Lock and unlock the stored block and time stamp; recursive.
    void beginAccess() const;
    void endAccess() const;
    TimePoint timeStamp() const;
    double sampleTime_s() const;
    void setSampleTime(double seconds);
    std::int64_t cycleTime_ms() const;
    void setCycleTime(std::int64_t milliseconds);

protected:
    // Takes ownership of the private part; null gives a plain one.
    explicit ISampleBufferInterface(ISampleBufferInterfacePrivate* privatePart = nullptr);
    // Copies time stamp, sample time and cycle time, never samples.
    ISampleBufferInterface(const ISampleBufferInterface& other,
                           ISampleBufferInterfacePrivate* privatePart);
    ISampleBufferInterface& operator=(const ISampleBufferInterface& other);

    ISampleBufferInterfacePrivate* d_func() { return d.get(); }
    const ISampleBufferInterfacePrivate* d_func() const { return d.get(); }

private:
    std::unique_ptr<ISampleBufferInterfacePrivate> d;
};

} // namespace Orx
