// The digital inputs of a CiA 402 drive (one 32-bit object, a bit per
// channel) as a named digital input device "<axis>DigitalIn", so configured
// channels can use the drive's inputs like those of any I/O module. The
// standard variant reads 60FDh sub 0 with 32 channels.
#pragma once

#include "orlix/device/io/IDigitalInInterface.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <memory>

namespace Orx {

class CAxisCANopenDS402;
class CDS402DigitalInPrivate;

class ORLIX_CANOPEN_EXPORT CDS402DigitalIn : public IDigitalInInterface
{
public:
    // A name already taken in the digital-input name server throws
    // CConfigurationException.
    CDS402DigitalIn(CAxisCANopenDS402* axis, unsigned short index, unsigned char subIndex, unsigned char channels);
    CDS402DigitalIn(const CDS402DigitalIn&) = delete;
    CDS402DigitalIn& operator=(const CDS402DigitalIn&) = delete;
    ~CDS402DigitalIn() override;

    bool isOn(unsigned char channel) const override;
    // The input word, from the image while the node is operational.
    std::uint32_t getInputs() const override;
    virtual unsigned char channelToBit(unsigned int channel) const;

    unsigned short getNoOfChannels() const override;
    IDeviceInterface* device() override;

    // Channel event 1 for every bit that changed since the last call, lowest
    // first; called where the drive's process data arrive.
    void notifyInputChanges();

protected:
    CAxisCANopenDS402* axis() const;

private:
    std::unique_ptr<CDS402DigitalInPrivate> d;
};

class ORLIX_CANOPEN_EXPORT CDS402StandardDigitalIn : public CDS402DigitalIn
{
public:
    explicit CDS402StandardDigitalIn(CAxisCANopenDS402* axis);
    ~CDS402StandardDigitalIn() override;
};

} // namespace Orx
