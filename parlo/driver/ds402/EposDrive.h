// A maxon EPOS positioning controller: the shared EPOS drive with the
// averaged velocity and current (2028h, 2027h), the following error
// (20F4h), firmware version, encoder pulse number and custom persistent
// memory, the EPOS emergency texts, and its I/O and position-marker objects,
// which live as long as the drive.
#pragma once

#include "parlo/driver/ds402/EposDriveBase.h"

namespace Zub {
namespace Epos {

class CEposDrivePrivate;
class CEposIo;
class CEposPositionMarker;

class PARLO_EXPORT CEposDrive : public CEposDriveBase
{
public:
    explicit CEposDrive(CRemoteDevice* node);

protected:
    // 2071h to the I/O object's digital, 207Ch to its analog handling.
    void handleProcDataChange(unsigned short index, unsigned char subIndex) override;

public:
    ~CEposDrive() override;
    // The shared set-up; 2028h mapped makes the averaged velocity the source.
    int initCommParam() override;
    const char* getEmcyErrMsg(int code) const override;
    int readActualVelocity(int& velocity) override;
    // 20F4h, 16 bits sign-extended.
    int readActualFollowingError(int& followingError) override;

    CEposIo* ioInterface() const;
    CEposPositionMarker* positionMarker() const;

    int readActualVelocityAveraged(int& velocity);
    int readActualCurrentAveraged(short& current);
    int readFirmwareVersion(unsigned short& version);
    // 16 bits on version 1 drives, 32 bits on the others.
    int readEncoderPulseNumber(unsigned int& pulseNumber);
    // Index 0 to 3; -513 above.
    int readCustomPersistentMemory(unsigned char index, unsigned int& value);

private:
    CEposDrivePrivate* d_func();
    const CEposDrivePrivate* d_func() const;
};

} // namespace Epos
} // namespace Zub
