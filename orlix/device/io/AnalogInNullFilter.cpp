/*
 * Returns each raw value unchanged, so channels need no null check before filtering.
 */
#include "orlix/device/io/AnalogInNullFilter.h"

namespace Orx {

CAnalogInNullFilter::~CAnalogInNullFilter() = default;

double CAnalogInNullFilter::filterValue(double raw)
{
    return raw;
}

} // namespace Orx
