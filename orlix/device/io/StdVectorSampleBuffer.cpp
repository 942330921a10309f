/*
 * Keeps the latest sample block in a vector inside an extended private part. A store replaces the
 * whole vector under the access mutex, while samples hands out a view of it and not a copy. A
 * reader therefore calls beginAccess before samples and endAccess once it is done with the view.
 */
#include "orlix/device/io/StdVectorSampleBuffer.h"

#include "orlix/device/io/ISampleBufferInterface_p.h"

#include <vector>

namespace Orx {

class CStdVectorSampleBufferPrivate : public ISampleBufferInterfacePrivate
{
public:
    using ISampleBufferInterfacePrivate::ISampleBufferInterfacePrivate;
    std::vector<double> block;
};

CStdVectorSampleBuffer::CStdVectorSampleBuffer()
    : ISampleBufferInterface(new CStdVectorSampleBufferPrivate(this))
{
}

CStdVectorSampleBuffer::CStdVectorSampleBuffer(const CStdVectorSampleBuffer& other)
    : ISampleBufferInterface(other, new CStdVectorSampleBufferPrivate(this))
{
}

CStdVectorSampleBuffer& CStdVectorSampleBuffer::operator=(const CStdVectorSampleBuffer& other)
{
    // Leaves the block alone: a target holding 100 samples still holds them afterwards.
    ISampleBufferInterface::operator=(other);
    return *this;
}

CStdVectorSampleBuffer::~CStdVectorSampleBuffer() = default;

CStdVectorSampleBufferPrivate* CStdVectorSampleBuffer::d_func()
{
    // The cast is valid because both constructors give the base a CStdVectorSampleBufferPrivate.
    return static_cast<CStdVectorSampleBufferPrivate*>(ISampleBufferInterface::d_func());
}

const CStdVectorSampleBufferPrivate* CStdVectorSampleBuffer::d_func() const
{
    return static_cast<const CStdVectorSampleBufferPrivate*>(ISampleBufferInterface::d_func());
}

void CStdVectorSampleBuffer::storeSampleDataImpl(const gsl::span<const double>& samples)
{
    // Copied outside the lock, so a writer holds it only to swap blocks.
    std::vector<double> block(samples.begin(), samples.end());
    CStdVectorSampleBufferPrivate* d = d_func();
    std::lock_guard<std::recursive_mutex> lock(d->accessMutex);
    // The local vector now holds the old block, which is freed after the lock is released, as
    // locals are destroyed in reverse order.
    d->block.swap(block);
}

gsl::span<const double> CStdVectorSampleBuffer::samples() const
{
    const CStdVectorSampleBufferPrivate* d = d_func();
    // Covers only the reading of pointer and size; it is released on return, before the caller
    // uses the view.
    std::lock_guard<std::recursive_mutex> lock(d->accessMutex);
    return gsl::span<const double>(d->block.data(), d->block.size());
}

} // namespace Orx
