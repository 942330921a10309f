// A sample buffer that keeps the latest block in a vector.
#pragma once

#include "orlix/device/io/ISampleBufferInterface.h"
#include "orlix/device/orlix_device_export.h"

namespace Orx {

class CStdVectorSampleBufferPrivate;

class ORLIX_DEVICE_EXPORT CStdVectorSampleBuffer : public ISampleBufferInterface
{
public:
    CStdVectorSampleBuffer();
    // Copies time stamp, sample time and cycle time; the copy holds no samples.
    CStdVectorSampleBuffer(const CStdVectorSampleBuffer& other);
    CStdVectorSampleBuffer& operator=(const CStdVectorSampleBuffer& other);
    ~CStdVectorSampleBuffer() override;

    // Copies the block, then swaps it in under the access lock.
    void storeSampleDataImpl(const gsl::span<const double>& samples) override;

    // The stored block; read it between beginAccess and endAccess.
    gsl::span<const double> samples() const;

private:
    CStdVectorSampleBufferPrivate* d_func();
    const CStdVectorSampleBufferPrivate* d_func() const;
};

} // namespace Orx
