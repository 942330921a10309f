/*
 * Reads and writes the fields of an 8-byte emergency frame, with the error code in bytes 0 and 1
 * and the manufacturer field in bytes 3 to 7, both in CANopen byte order. Each setter here copies
 * the frame data, changes its own bytes and stores the whole again, so the other fields survive.
 */
#include "parlo/emcy/EmcyMsg.h"

#include "parlo/common/CANopenData.h"

#include <cstdio>
#include <cstring>

namespace Zub {

CEmcyMsg::CEmcyMsg(unsigned int canId) : CCANMsg(canId, 8)
{
}

CEmcyMsg::CEmcyMsg(unsigned short errorCode, unsigned char errorRegister, unsigned long long manufacturerField)
    : CCANMsg(0, 8)
{
    setEmergencyErrorCode(errorCode);
    setErrorRegister(errorRegister);
    setManufacturerErrField(manufacturerField);
}

CEmcyMsg::CEmcyMsg(const CCANMsg& msg) : CCANMsg(msg)
{
}

CEmcyMsg& CEmcyMsg::operator=(const CCANMsg& msg)
{
    CCANMsg::operator=(msg);
    return *this;
}

CEmcyMsg::~CEmcyMsg() = default;

unsigned short CEmcyMsg::getEmergencyErrorCode(const CCANMsg& msg)
{
    unsigned short code = 0;
    CANopen::memcpySwap(&code, msg.readData().bytes, sizeof code, ENDIAN_CANOPEN);
    return code;
}

void CEmcyMsg::setEmergencyErrorCode(const unsigned short& code)
{
    uCANMsgData data = readData();
    CANopen::memcpySwap(data.bytes, &code, sizeof code, ENDIAN_CANOPEN);
    setData(data);
}

unsigned long long CEmcyMsg::manufacturerErrField() const
{
    // Only 5 of the 8 bytes are copied in, so the rest depend on this zero.
    unsigned long long field = 0;
    CANopen::memcpySwap(&field, readData().bytes + 3, 5, ENDIAN_CANOPEN);
    return field;
}

void CEmcyMsg::setManufacturerErrField(unsigned long long field)
{
    uCANMsgData data = readData();
    CANopen::memcpySwap(data.bytes + 3, &field, 5, ENDIAN_CANOPEN);
    setData(data);
}

std::string CEmcyMsg::toString() const
{
    char fields[48];
    // The manufacturer field can take 10 digits despite the minimum of 8. The longest text is then
    // 41 characters plus the terminator, which fits in 48.
    std::snprintf(fields, sizeof fields, " - ec: 0x%02X reg: 0x%01X mef: 0x%08llX", emergencyErrorCode(),
                  errorRegister(), manufacturerErrField());
    return CCANMsg::toString() + fields;
}

} // namespace Zub
