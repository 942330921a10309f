// Private part of CDriveDevice, the base of the vendor drives' private parts.
#pragma once

#include "parlo/parlo_export.h"
#include "parlo/profiles/ds402/OperationMode.h"

#include <map>
#include <memory>
#include <mutex>

namespace Zub {
namespace DS402 {

class PARLO_EXPORT CDriveDevicePrivate
{
public:
    CDriveDevicePrivate();
    virtual ~CDriveDevicePrivate();

    unsigned int stateCommandDelayMs = 10;
    // Filled while the drive is built and set up; looked up on "CAN Event"
    // as well, so every access holds modesMutex. The objects live as long
    // as the drive.
    mutable std::mutex modesMutex;
    std::map<signed char, std::unique_ptr<COperationMode>> modes;
    std::unique_ptr<COperationMode> defaultMode;
    // Only "CAN Event" reads and writes it.
    unsigned short lastStatusWord = 0;
};

} // namespace DS402
} // namespace Zub
