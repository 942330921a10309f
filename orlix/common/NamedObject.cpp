#include "orlix/common/NamedObject.h"

namespace Orx {

// Out of line so that the type information lives in this library only.
INamedObject::~INamedObject() = default;

} // namespace Orx
