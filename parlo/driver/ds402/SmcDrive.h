// A Nanotec SMC stepper-motor controller as a CiA 402 drive: profile
// position, velocity and homing are there from construction; without an
// encoder the demand values stand in for the actual ones; the software
// position limits (607Dh), read once when the node is set up, bound its
// profile position moves.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/profiles/ds402/DriveDevice.h"

namespace Zub {
namespace Nanotec {

class CSmcDrivePrivate;

class PARLO_EXPORT CSmcDrive : public DS402::CDriveDevice
{
public:
    explicit CSmcDrive(CRemoteDevice* node);

protected:
    // 6062h (position demand) gives EVENT_ACTUAL_POSITION_CHANGED.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

public:
    ~CSmcDrive() override;
    // The modes, then the encoder increments (608Fh sub 1) and the limits.
    int initCommParam() override;

protected:
    // 1 and 2 give the SMC's own modes.
    DS402::COperationMode* createOperationMode(signed char modeId) override;

public:
    // Without encoder: the position demand value (6062h).
    int readActualPosition(int& position) override;
    // Not available on the SMC: 0, with a trace line.
    int readActualVelocity(int& velocity) override;
    int readActualCurrent(short& current) override;

    bool hasEncoder() const;
    int softwarePositionLimitMin() const;
    int softwarePositionLimitMax() const;

    // 130 (20 kbit/s) to 135 (1000 kbit/s); 9 and ok false for a rate the
    // SMC does not know.
    static unsigned short toSmcDriveCANBitrate(eBaudRate rate, bool* ok);

private:
    CSmcDrivePrivate* d_func();
    const CSmcDrivePrivate* d_func() const;
};

} // namespace Nanotec
} // namespace Zub
