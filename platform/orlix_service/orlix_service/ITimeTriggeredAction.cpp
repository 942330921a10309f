#include "orlix_service/ITimeTriggeredAction.h"

namespace Orx {

// Out of line, so that the interface's type information lives in this
// library alone and run-time casts of actions work across libraries.
ITimeTriggeredAction::~ITimeTriggeredAction() = default;

} // namespace Orx
