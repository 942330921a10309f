// The status byte of a CiA 434 syringe pump (2082h).
#pragma once

#include "zub/HasFlags.h"

namespace Zub {
namespace DS434Pump {

class CStatusWord : public CHasFlags<unsigned char>
{
public:
    static constexpr unsigned char CALIBRATED = 0x01;
    static constexpr unsigned char DOSING = 0x02;
    static constexpr unsigned char REFERENCED = 0x04;

    CStatusWord(unsigned char value = 0) : CHasFlags<unsigned char>(value) {}

    bool isCalibrated() const { return isAnyBitSet(CALIBRATED); }
    bool isDosing() const { return isAnyBitSet(DOSING); }
    bool isReferenced() const { return isAnyBitSet(REFERENCED); }
};

} // namespace DS434Pump
} // namespace Zub
