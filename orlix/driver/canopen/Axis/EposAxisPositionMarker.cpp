/*
 * Passes position capture calls on to the drive's marker object and hands each returned code to
 * check before a result is used. The marker pointer is fetched once, when the object is built, and
 * the reads and writes go through it. Raw captures are converted with the axis's units.
 */
#include "orlix/driver/canopen/Axis/EposAxisPositionMarker.h"

#include "orlix/device/axis/AxisSiUnits.h"
#include "orlix/driver/canopen/Axis/DriveValues_p.h"
#include "orlix/driver/canopen/Axis/EposAxis.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposPositionMarker.h"

namespace Orx {

using DriveValues::check;

// An axis without a drive can still build the object; the reads and writes need a marker, since
// they dereference the pointer.
CEposAxisPositionMarker::CEposAxisPositionMarker(CEposAxis* axis)
    : m_axis(axis)
    , m_marker(axis->eposCANopenDrive() != nullptr ? axis->eposCANopenDrive()->positionMarker() : nullptr)
{
}

CEposAxisPositionMarker::~CEposAxisPositionMarker() = default;

unsigned short CEposAxisPositionMarker::readCounter()
{
    unsigned short counter = 0;
    check(m_marker->readCounter(counter));
    return counter;
}

void CEposAxisPositionMarker::clearCapturedPositions()
{
    check(m_marker->clearCapturedPositions());
}

double CEposAxisPositionMarker::readCapturedPosition(unsigned char index)
{
    int position = 0;
    check(m_marker->readCapturedPosition(index, position));
    return m_axis->siUnits()->toPositionUnit(position);
}

void CEposAxisPositionMarker::writeEdgeType(eEdgeType edge)
{
    // The cast goes by number, so both enumerations must keep the same values for the same edges.
    check(m_marker->writeEdgeType(static_cast<Zub::Epos::CEposPositionMarker::eEdgeType>(edge)));
}

unsigned char CEposAxisPositionMarker::readEdgeType()
{
    Zub::Epos::CEposPositionMarker::eEdgeType edge{};
    check(m_marker->readEdgeType(edge));
    return static_cast<unsigned char>(edge);
}

void CEposAxisPositionMarker::writeMode(eMode mode)
{
    check(m_marker->writeCaptureMode(static_cast<Zub::Epos::CEposPositionMarker::eCaptureMode>(mode)));
}

unsigned char CEposAxisPositionMarker::readMode()
{
    Zub::Epos::CEposPositionMarker::eCaptureMode mode{};
    check(m_marker->readCaptureMode(mode));
    return static_cast<unsigned char>(mode);
}

unsigned int CEposAxisPositionMarker::getPositionHistorySize()
{
    // Matches the indices 0 to 2 of readCapturedPosition.
    return 3;
}

} // namespace Orx
