// Capture of the axis position on an edge of an input signal, with a small
// history of captured positions. Edge types and modes are drive codes passed
// through unchanged. The order of the virtual operations is shared with the
// drivers; do not reorder.
#pragma once

#include "orlix/device/orlix_device_export.h"

namespace Orx {

class ORLIX_DEVICE_EXPORT IPositionMarker
{
public:
    // Drive codes of the triggering edge and of the capture mode.
    enum eEdgeType : unsigned char
    {
    };
    enum eMode : unsigned char
    {
    };

    virtual ~IPositionMarker();

    // Number of captures the drive counted.
    virtual unsigned short readCounter() = 0;
    virtual void clearCapturedPositions() = 0;
    // index < getPositionHistorySize().
    virtual double readCapturedPosition(unsigned char index) = 0;
    virtual void writeEdgeType(eEdgeType edge) = 0;
    virtual unsigned char readEdgeType() = 0;
    virtual void writeMode(eMode mode) = 0;
    virtual unsigned char readMode() = 0;
    virtual unsigned int getPositionHistorySize() = 0;
};

} // namespace Orx
