// The position marker (position capture) of a maxon EPOS drive: the drive
// latches the position on an edge of its marker input and keeps the last
// three captures and a counter (object 2074h). Captured positions convert
// with the axis's units alone, without polarity or offset.
#pragma once

#include "orlix/device/axis/IPositionMarker.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Zub {
namespace Epos {
class CEposPositionMarker;
}
} // namespace Zub

namespace Orx {

class CEposAxis;

class ORLIX_CANOPEN_EXPORT CEposAxisPositionMarker : public IPositionMarker
{
public:
    explicit CEposAxisPositionMarker(CEposAxis* axis);
    ~CEposAxisPositionMarker() override;

    unsigned short readCounter() override;
    void clearCapturedPositions() override;
    // Index 0 to 2; a larger one throws CDeviceAccessException code 513.
    double readCapturedPosition(unsigned char index) override;
    void writeEdgeType(eEdgeType edge) override;
    unsigned char readEdgeType() override;
    void writeMode(eMode mode) override;
    unsigned char readMode() override;
    // 3.
    unsigned int getPositionHistorySize() override;

private:
    CEposAxis* m_axis;
    Zub::Epos::CEposPositionMarker* m_marker;
};

} // namespace Orx
