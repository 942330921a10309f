#include "orlix/common/Factory.h"

namespace Orx {

// Out of line so that the type information lives in this library only.
IFactory::~IFactory() = default;

} // namespace Orx
