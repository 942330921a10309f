/*
 * Gives the otherwise abstract interface its virtual destructor, defined once out of line.
 */
#include "orlix/device/axis/IPositionMarker.h"

namespace Orx {

IPositionMarker::~IPositionMarker() = default;

} // namespace Orx
