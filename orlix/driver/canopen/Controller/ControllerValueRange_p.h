// Range checks of controller values that travel as signed 16-bit numbers:
// a value that does not fit is refused (COutOfRangeException, logged), never
// wrapped. Internal to the library.
#pragma once

namespace Orx {
namespace ControllerValueRange {

// v truncated toward zero; refused outside -32768 to 32767 (NaN included).
short manualValue(double v);
// floor(v x 10 + 0.5), the KS Vario set point in tenths; refused when it does
// not fit, i.e. outside -3276.8 to 3276.7.
short setPointTenths(double v);

} // namespace ControllerValueRange
} // namespace Orx
