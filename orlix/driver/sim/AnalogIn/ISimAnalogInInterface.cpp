/*
 * Gives the interface's virtual destructor its single out-of-line definition.
 */
#include "orlix/driver/sim/AnalogIn/ISimAnalogInInterface.h"

namespace Orx {

ISimAnalogInInterface::~ISimAnalogInInterface() = default;

} // namespace Orx
