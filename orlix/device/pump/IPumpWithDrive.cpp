/*
 * Keeps the borrowed drive axis of a pump and finds the pump side of the same object at run time.
 */
#include "orlix/device/pump/IPumpWithDrive.h"

#include "orlix/common/Exceptions.h"
#include "orlix/device/pump/IPumpInterface.h"

namespace Orx {

class IPumpWithDrivePrivate
{
public:
    IPumpWithDrivePrivate(IPumpWithDrive* owner, IAxisInterface* axis)
        : pumpWithDrive(owner), drive(axis)
    {
    }

    IPumpWithDrive* pumpWithDrive;
    IAxisInterface* drive;
};

IPumpWithDrive::IPumpWithDrive(IAxisInterface* drive)
    : d_ptr(std::make_unique<IPumpWithDrivePrivate>(this, drive))
{
    CNullPointerException::throwIfNull(drive, "A pump on a drive needs a drive axis");
}

IPumpWithDrive::~IPumpWithDrive() = default;

IAxisInterface* IPumpWithDrive::drive() const
{
    return d_ptr->drive;
}

IPumpInterface* IPumpWithDrive::pump()
{
    // A cross-cast: neither interface derives from the other, so only the complete object's
    // run-time type links them.
    return dynamic_cast<IPumpInterface*>(this);
}

} // namespace Orx
