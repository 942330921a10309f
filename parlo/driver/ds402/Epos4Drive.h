// A maxon EPOS4 positioning controller: the shared EPOS drive with the
// averaged velocity 30D3h sub 1, homing on 30B0h with method 37, the encoder
// pulse number (3000h sub 5), custom persistent memory (210Ch), the
// firmware version from the identity's revision number and the EPOS4
// emergency texts. It has no I/O or position-marker objects.
#pragma once

#include "parlo/driver/ds402/EposDriveBase.h"

namespace Zub {
namespace Epos4 {

class PARLO_EXPORT CEpos4Drive : public Epos::CEposDriveBase
{
public:
    explicit CEpos4Drive(CRemoteDevice* node);
    ~CEpos4Drive() override;

    // The shared set-up; 30D3h sub 1 mapped makes the averaged velocity the
    // source.
    int initCommParam() override;
    const char* getEmcyErrMsg(int code) const override;

protected:
    // 6 gives the EPOS homing mode of the EPOS4.
    DS402::COperationMode* createOperationMode(signed char modeId) override;

public:
    int readActualVelocity(int& velocity) override;

    int readActualVelocityAveraged(int& velocity);
    int readEncoderPulseNumber(unsigned int& pulseNumber);
    // Index 0 to 3; -513 above.
    int readCustomPersistentMemory(unsigned char index, unsigned int& value);
    // The major revision (the upper 16 bits of 1018h sub 3); 0 or the read's
    // code.
    int readFirmwareVersion(unsigned short& version);
};

} // namespace Epos4
} // namespace Zub
