// Homing on an EPOS or EPOS4: the drive keeps its home position in a vendor
// object (2081h on the EPOS, 30B0h on the EPOS4), which a homing run turns
// into the position; the method on the current position is 35 or 37.
// Setting the position counter to a value therefore writes that value
// itself, not a negated offset. Writes and sequences hold the device-access
// lock, sleeps included.
#pragma once

#include "parlo/profiles/ds402/HomingMode.h"

namespace Zub {
namespace Epos {

class CEposDriveBase;
class CEposHomingModePrivate;

class PARLO_EXPORT CEposHomingMode : public DS402::CHomingMode
{
public:
    enum eEposVersion : int { EPOS = 0, EPOS4 = 1 };

    CEposHomingMode(CEposDriveBase* drive, eEposVersion version);
    ~CEposHomingMode() override;

    // The drive's homing method, then its home position as the default one.
    int init() override;
    // -517 on a drive in fault, with nothing written.
    int restoreActualPosition(int position) override;

    int readHomePosition(int& position);
    // Sent at once.
    int writeHomePosition(int position);
    // 0 until init or setDefaultHomePosition.
    int getDefaultHomePosition() const;
    void setDefaultHomePosition(int position);
    // The default home position written, then a run with the default method.
    int findHomeWithDefaultParam();

    eEposVersion eposVersion() const;

protected:
    unsigned short homePositionObjDicIndex() const;
    signed char homingMethodCurrentPosition() const;

private:
    CEposHomingModePrivate* d_func();
    const CEposHomingModePrivate* d_func() const;
};

} // namespace Epos
} // namespace Zub
