// An Elmo servo drive as a CiA 402 drive: the drive device unchanged, with
// the Elmo emergency texts, the user arrays of integers (2F00h) and floats
// (2F01h), and the resets of an EnDat absolute encoder (20FCh). Every
// member is one SDO transfer; nothing is logged here.
#pragma once

#include "parlo/profiles/ds402/DriveDevice.h"

namespace Zub {
namespace Elmo {

class PARLO_EXPORT CElmoDrive : public DS402::CDriveDevice
{
public:
    // Indexes 0 to 23 address sub-indexes 1 to 24.
    static const int USER_ARRAY_MAX_INDEX;

    explicit CElmoDrive(CRemoteDevice* node);
    ~CElmoDrive() override;
    // The Elmo text, else the CiA 402 one.
    const char* getEmcyErrMsg(int code) const override;

    // -513 for an index outside 0 to 23, with nothing sent.
    int readUserIntegerArray(int index, int* value);
    int writeUserIntergerArray(int index, int value);
    int readUserFloatArray(int index, float* value);
    int writeUserFloatArray(int index, float value);
    int resetEnDatAbsoluteEncoderPosition();
    int resetEnDatAbsoluteEncoderError();
};

} // namespace Elmo
} // namespace Zub
