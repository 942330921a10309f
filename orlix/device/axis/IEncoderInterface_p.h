// The private part of IEncoderInterface; implementations derive from it for
// their own state and hand an instance to the encoder constructor.
#pragma once

#include "orlix/device/orlix_device_export.h"

#include <cstdint>

namespace Orx {

class IEncoderInterface;

class ORLIX_DEVICE_EXPORT IEncoderInterfacePrivate
{
public:
    IEncoderInterface* q_func() const { return encoder; }

    IEncoderInterface* encoder;
    // Added by implementations to the raw position the device reports.
    std::int32_t positionOffset = 0;

protected:
    explicit IEncoderInterfacePrivate(IEncoderInterface* owner) : encoder(owner) {}
    virtual ~IEncoderInterfacePrivate();
    IEncoderInterfacePrivate(const IEncoderInterfacePrivate&) = delete;
    IEncoderInterfacePrivate& operator=(const IEncoderInterfacePrivate&) = delete;

    friend class IEncoderInterface;
};

} // namespace Orx
