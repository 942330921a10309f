// Private part of CHomingMode, for the homing modes of vendor drives.
#pragma once

#include "parlo/profiles/ds402/OperationMode_p.h"

#include <atomic>

namespace Zub {
namespace DS402 {

class PARLO_EXPORT CHomingModePrivate : public COperationModePrivate
{
public:
    explicit CHomingModePrivate(CDriveDevice* owner, signed char id = 6)
        : COperationModePrivate(owner, id)
    {
    }

    // Set while the drive is set up and by callers of any thread.
    std::atomic<signed char> defaultHomingMethod{1};
};

} // namespace DS402
} // namespace Zub
