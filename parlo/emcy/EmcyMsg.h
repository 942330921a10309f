// The emergency (EMCY) frame of a CANopen node: error code (bytes 0-1,
// little-endian), error register (byte 2) and the manufacturer-specific
// field (bytes 3-7, 40 bits, little-endian) read from the frame's own bytes.
#pragma once

#include "parlo/common/CANMsg.h"

namespace Zub {

class PARLO_EXPORT CEmcyMsg : public CCANMsg
{
public:
    // A standard data frame on that identifier with eight zero bytes.
    explicit CEmcyMsg(unsigned int canId = 0);
    // On identifier 0, eight bytes holding the three fields.
    CEmcyMsg(unsigned short errorCode, unsigned char errorRegister, unsigned long long manufacturerField);
    // Takes over another frame's identifier word, time stamp, length and data.
    CEmcyMsg(const CCANMsg& msg);
    CEmcyMsg& operator=(const CCANMsg& msg);
    ~CEmcyMsg() override;

    // The frame text followed by the three fields.
    std::string toString() const override;

    unsigned short emergencyErrorCode() const { return getEmergencyErrorCode(*this); }
    static unsigned short getEmergencyErrorCode(const CCANMsg& msg);
    void setEmergencyErrorCode(const unsigned short& code);
    unsigned char errorRegister() const { return (*this)[2]; }
    void setErrorRegister(unsigned char reg) { (*this)[2] = reg; }
    unsigned long long manufacturerErrField() const;
    // Writes the low 40 bits; higher bits are dropped.
    void setManufacturerErrField(unsigned long long field);
    // Error code 0000h: the node reports that all errors are resolved.
    bool isEmergencyRevolved() const { return emergencyErrorCode() == 0; }
};

} // namespace Zub
