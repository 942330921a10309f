/*
 * Maps each call to one access to object 2074h of the drive and returns that access's result,
 * keeping no copy of position, counter or setting. Captured positions go through readProcData,
 * whereas counter, edge and mode go through the object dictionary calls. No guard is taken here,
 * so several calls in a row are not one atomic step.
 */
#include "parlo/driver/ds402/EposPositionMarker.h"

#include "parlo/common/StackDiag.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace Epos {

namespace {
constexpr unsigned short OBJ_POSITION_MARKER = 0x2074;
constexpr unsigned char SUB_CAPTURED_POSITION = 1;
constexpr unsigned char SUB_EDGE_TYPE = 2;
constexpr unsigned char SUB_CAPTURE_MODE = 3;
constexpr unsigned char SUB_COUNTER = 4;
// The history: the latest capture, then the two before it.
constexpr unsigned char HISTORY_SUB_INDEX[] = {SUB_CAPTURED_POSITION, 5, 6};
} // namespace

CEposPositionMarker::CEposPositionMarker(CEposDrive* drive)
    : m_drive(drive)
{
}

int CEposPositionMarker::readCapturedPosition(unsigned char historyIndex, int& position)
{
    // Has to come before the table access below, which has three entries and no check of its own.
    if (!PARLO_CHECK(historyIndex < POSITION_HISTORY_SIZE, "PosHistoryIndex < 3"))
        return -ZUB_ERR_PARAM_RANGE;
    // The sub indices are not consecutive, hence the table: history index 0 reads sub 1, index 1
    // sub 5 and index 2 sub 6.
    return m_drive->readProcData(&position, 4, OBJ_POSITION_MARKER, HISTORY_SUB_INDEX[historyIndex], ENDIAN_CANOPEN,
                                 TRANSFER_MODE_PROCESS_IMAGE);
}

int CEposPositionMarker::readCounter(unsigned short& counter)
{
    return m_drive->readObjDicEntry(&counter, 2, OBJ_POSITION_MARKER, SUB_COUNTER, ENDIAN_CANOPEN);
}

int CEposPositionMarker::clearCapturedPositions()
{
    // Clearing means writing 0 to the entry that readCounter reads.
    const unsigned short zero = 0;
    return m_drive->writeObjDicEntry(&zero, 2, OBJ_POSITION_MARKER, SUB_COUNTER, ENDIAN_CANOPEN);
}

int CEposPositionMarker::readEdgeType(eEdgeType& edge)
{
    // The enum is one unsigned char wide, so the drive's byte lands in it directly; a code without
    // an enumerator reaches the caller as it is.
    return m_drive->readObjDicEntry(&edge, 1, OBJ_POSITION_MARKER, SUB_EDGE_TYPE, ENDIAN_CANOPEN);
}

int CEposPositionMarker::writeEdgeType(eEdgeType edge)
{
    return m_drive->writeObjDicEntry(&edge, 1, OBJ_POSITION_MARKER, SUB_EDGE_TYPE, ENDIAN_CANOPEN);
}

int CEposPositionMarker::readCaptureMode(eCaptureMode& mode)
{
    return m_drive->readObjDicEntry(&mode, 1, OBJ_POSITION_MARKER, SUB_CAPTURE_MODE, ENDIAN_CANOPEN);
}

int CEposPositionMarker::writeCaptureMode(eCaptureMode mode)
{
    return m_drive->writeObjDicEntry(&mode, 1, OBJ_POSITION_MARKER, SUB_CAPTURE_MODE, ENDIAN_CANOPEN);
}

unsigned char CEposPositionMarker::getPositionHistorySize() const
{
    return POSITION_HISTORY_SIZE;
}

} // namespace Epos
} // namespace Zub
