// Private part of CEposDriveBase, the base of the EPOS drives' private parts.
#pragma once

#include "parlo/driver/ds402/EposDriveBase.h"
#include "parlo/profiles/ds402/DriveDevice_p.h"

#include <atomic>

namespace Zub {
namespace Epos {

class PARLO_EXPORT CEposDriveBasePrivate : public DS402::CDriveDevicePrivate
{
public:
    CEposDriveBasePrivate();
    ~CEposDriveBasePrivate() override;

    // Chosen while the node is set up, read by callers of any thread.
    std::atomic<unsigned int> actualVelocitySource{CEposDriveBase::VELOCITY_SOURCE_DEMAND};
    std::atomic<bool> simplifiedHandshake{false};
};

} // namespace Epos
} // namespace Zub
