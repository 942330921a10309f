// CiA 402 homing mode (id 6): a homing run with a method (6098h), speeds
// (6099h) and home offset (607Ch), homing attained (status bit 12), and
// setting the drive's position counter to a chosen value without moving
// (method 35 on the current position with a matching home offset).
// Writes and sequences hold the device-access lock, sleeps included.
#pragma once

#include "parlo/profiles/ds402/OperationMode.h"

#include <functional>

namespace Zub {
namespace DS402 {

class CHomingModePrivate;

class PARLO_EXPORT CHomingMode : public COperationMode
{
public:
    // The method that takes the current position as home.
    static constexpr signed char METHOD_CURRENT_POSITION = 35;

    explicit CHomingMode(CDriveDevice* drive);
    ~CHomingMode() override;

protected:
    // EVENT_HOMING_ATTAINED when bit 12 became set.
    void handleStatuswordChange(CStatusWord statusWord, unsigned short changedBits) override;

public:
    // Takes the drive's homing method as the default one.
    int init() override;

    virtual int isHomingAttained(bool& attained);
    virtual int writeSwitchSearchSpeed(unsigned int speed);
    virtual int readSwitchSearchSpeed(unsigned int& speed);
    virtual int writeZeroSearchSpeed(unsigned int speed);
    virtual int writeHomeOffset(int offset);
    virtual int readHomeOffset(int& offset);
    // Starts the run and returns; completion is status bit 12.
    virtual int findHomeWithMethod(signed char method);
    virtual int findHomeWithDefaultMethod();
    virtual int findHome();
    // -517 on a drive in fault, with nothing written.
    virtual int restoreActualPosition(int position);

    signed char defaultHomingMethod() const;
    void setDefaultHomingMethod(signed char method);
    int readHomingMethod(signed char& method);
    int writeHomingMethod(signed char method);
    // The current position becomes the home position.
    int resetPosition();

protected:
    explicit CHomingMode(std::unique_ptr<CHomingModePrivate> d);
    CHomingModePrivate* d_func();
    const CHomingModePrivate* d_func() const;

    // Where a drive keeps the value its homing on the current position
    // turns into the position: the home offset here, a vendor object on
    // other drives.
    struct CHomeReference
    {
        std::function<int(int&)> read;
        std::function<int(int)> write;
    };
    // The sequence of restoreActualPosition: fault check, the mode, method
    // and reference saved, homing with method and reference, both put back.
    // Under the device-access lock, sleeps included.
    int restorePositionWith(signed char method, int reference, const CHomeReference& access);

private:
    int startHoming(bool withMethod, signed char method);
};

} // namespace DS402
} // namespace Zub
