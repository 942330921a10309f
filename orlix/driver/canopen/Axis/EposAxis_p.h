// The private part of CEposAxis: its I/O devices, the position marker and
// the geometry read from the drive. Base of the classic pump axis's part,
// which reads and writes the geometry fields itself.
#pragma once

#include "orlix/driver/canopen/Axis/EposAxisBase_p.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <cstdint>
#include <memory>

namespace Orx {

class CEposAxis;
class CEposAxisPositionMarker;
class CEposAnalogIn;
class CEposDigitalIn;
class CEposDigitalOut;

class ORLIX_CANOPEN_EXPORT CEposAxisPrivate : public CEposAxisBasePrivate
{
public:
    explicit CEposAxisPrivate(CEposAxis* axis);
    ~CEposAxisPrivate() override;

    std::shared_ptr<CEposDigitalIn> eposDigitalIn;
    std::shared_ptr<CEposDigitalOut> eposDigitalOut;
    std::shared_ptr<CEposAnalogIn> eposAnalogIn;
    std::unique_ptr<CEposAxisPositionMarker> eposPositionMarker;
    // Device position units, custom persistent memory word 1.
    std::uint32_t axisLength = 0;
    std::int32_t savedHomeOffset = 0;
    std::int32_t homeOffset = 0;
    // 10 to the power of the velocity notation index.
    std::uint16_t revolutionDivider = 0;
    // Increments per revolution: 4 × the encoder pulse number.
    std::uint32_t encoderResolution = 0;
    std::uint32_t gearNumerator = 0;
    std::uint32_t gearDenominator = 0;
    // 2071h sub 2.
    std::uint16_t digitalInputFunctionMask = 0;
    std::int8_t brakeOutputChannel = -1;
    bool brakeOutputInverted = false;
};

} // namespace Orx
