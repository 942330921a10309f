// The mix-in of a pump that an axis moves: it holds the drive axis.
#pragma once

#include "orlix/device/orlix_device_export.h"

#include <memory>

namespace Orx {

class IAxisInterface;
class IPumpInterface;
class IPumpWithDrivePrivate;

class ORLIX_DEVICE_EXPORT IPumpWithDrive
{
public:
    // The drive is not owned and must outlive the pump; null throws
    // CNullPointerException.
    explicit IPumpWithDrive(IAxisInterface* drive);
    IPumpWithDrive(const IPumpWithDrive&) = delete;
    IPumpWithDrive& operator=(const IPumpWithDrive&) = delete;
    virtual ~IPumpWithDrive();

    IAxisInterface* drive() const;
    // The same object seen as a pump; null when it is none.
    IPumpInterface* pump();

private:
    std::unique_ptr<IPumpWithDrivePrivate> d_ptr;
};

} // namespace Orx
