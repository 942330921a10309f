// The digital outputs of a CiA 402 drive (one 32-bit object, a bit per
// channel) as a named digital output device "<axis>DigitalOut". A shadow of
// the output word lets one channel change by read-modify-write without
// reading the drive: it is read from the drive once, by the first read, and
// a write before that merges with 0. The standard variant writes 60FEh
// sub 1 with 32 channels.
#pragma once

#include "orlix/device/io/IDigitalOutInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <memory>

namespace Orx {

class CAxisCANopenDS402;
class CDS402DigitalOutPrivate;

class ORLIX_CANOPEN_EXPORT CDS402DigitalOut : public IDigitalOutInterface
{
public:
    CDS402DigitalOut(CAxisCANopenDS402* axis, unsigned short index, unsigned char subIndex, unsigned char channels);
    CDS402DigitalOut(const CDS402DigitalOut&) = delete;
    CDS402DigitalOut& operator=(const CDS402DigitalOut&) = delete;
    ~CDS402DigitalOut() override;

    // A channel at or above the count throws std::range_error.
    void writeOutput(unsigned char channel, bool on) override;
    // values OR (shadow AND NOT mask), under the device lock; a failed write
    // leaves the shadow as it was.
    void writeOutputs(std::uint32_t mask, std::uint32_t values) override;
    std::uint32_t readOutputs() override;
    bool isOn(unsigned char channel) const override;
    virtual unsigned char channelToBit(unsigned int channel) const;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    // Reads the output word from the drive unless the shadow is valid.
    void initializeShadowRegister();

protected:
    CAxisCANopenDS402* axis() const;

private:
    std::unique_ptr<CDS402DigitalOutPrivate> d;
};

class ORLIX_CANOPEN_EXPORT CDS402StandardDigitalOut : public CDS402DigitalOut
{
public:
    explicit CDS402StandardDigitalOut(CAxisCANopenDS402* axis);
    ~CDS402StandardDigitalOut() override;
};

} // namespace Orx
