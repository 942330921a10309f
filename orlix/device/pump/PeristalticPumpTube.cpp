/*
 * Holds the volume per revolution as given; the pump's setTube does the range check.
 */
#include "orlix/device/pump/PeristalticPumpTube.h"

namespace Orx {

CPeristalticPumpTube::CPeristalticPumpTube(double milliLitersPerRevolution)
    : m_milliLitersPerRevolution(milliLitersPerRevolution)
{
}

CPeristalticPumpTube::~CPeristalticPumpTube() = default;

} // namespace Orx
