// The position capture of an EPOS drive (2074h): the last three captured
// positions, their counter, and the capture edge and mode, which pass
// through unchanged as the drive's byte codes.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {
namespace Epos {

class CEposDrive;

class PARLO_EXPORT CEposPositionMarker
{
public:
    enum eEdgeType : unsigned char { EDGE_RISING = 0, EDGE_FALLING = 1, EDGE_BOTH = 2 };
    enum eCaptureMode : unsigned char { CAPTURE_CONTINUOUS = 0, CAPTURE_SINGLE = 1, CAPTURE_MULTIPLE = 2 };
    static constexpr unsigned char POSITION_HISTORY_SIZE = 3;

    explicit CEposPositionMarker(CEposDrive* drive);
    CEposPositionMarker(const CEposPositionMarker&) = delete;
    CEposPositionMarker& operator=(const CEposPositionMarker&) = delete;

    // Index 0 the latest capture, 1 and 2 the two before; -513 above.
    int readCapturedPosition(unsigned char historyIndex, int& position);
    int readCounter(unsigned short& counter);
    int clearCapturedPositions();
    int readEdgeType(eEdgeType& edge);
    int writeEdgeType(eEdgeType edge);
    int readCaptureMode(eCaptureMode& mode);
    int writeCaptureMode(eCaptureMode mode);
    unsigned char getPositionHistorySize() const;

private:
    CEposDrive* const m_drive;
};

} // namespace Epos
} // namespace Zub
