// The emergency (EMCY) message of a CANopen node: one CAN frame whose eight
// data bytes hold the emergency error code (bytes 0-1, little-endian), the
// error register (byte 2) and the manufacturer-specific error field
// (bytes 3-7, 40 bits, little-endian). The device layer only passes it on;
// the CANopen stack fills it from received frames.
#pragma once

#include <cstdint>

namespace Zub {

class CEmcyMsg
{
public:
    // Frame on the given CAN id with eight zero data bytes (standard data frame).
    explicit CEmcyMsg(unsigned int canId = 0) : m_idWord(canId & ID_MASK) {}

    // Frame on CAN id 0 holding the three fields.
    CEmcyMsg(unsigned short errorCode, unsigned char errorRegister,
             unsigned long long manufacturerField)
        : m_idWord(0)
    {
        setEmergencyErrorCode(errorCode);
        setErrorRegister(errorRegister);
        setManufacturerErrField(manufacturerField);
    }

    // CAN identifier (bits 0-28 of the identifier word).
    unsigned int getID() const { return m_idWord & ID_MASK; }
    void setID(unsigned int id) { m_idWord = (m_idWord & ~ID_MASK) | (id & ID_MASK); }
    unsigned int getTimestamp() const { return m_timestamp; }
    void setTimestamp(unsigned int timestamp) { m_timestamp = timestamp; }
    unsigned char getDataLen() const { return m_dataLen; }
    void setDataLen(unsigned char len) { m_dataLen = len; }
    unsigned char operator[](unsigned char index) const { return m_data[index & 7u]; }
    unsigned char& operator[](unsigned char index) { return m_data[index & 7u]; }

    unsigned short emergencyErrorCode() const
    {
        return static_cast<unsigned short>(m_data[0] | (m_data[1] << 8));
    }
    void setEmergencyErrorCode(const unsigned short& code)
    {
        m_data[0] = static_cast<unsigned char>(code & 0xFFu);
        m_data[1] = static_cast<unsigned char>(code >> 8);
    }

    unsigned char errorRegister() const { return m_data[2]; }
    void setErrorRegister(unsigned char reg) { m_data[2] = reg; }

    // Bytes 3-7: at most 40 significant bits.
    unsigned long long manufacturerErrField() const
    {
        unsigned long long value = 0;
        for (int i = 7; i >= 3; --i)
            value = (value << 8) | m_data[i];
        return value;
    }
    // Writes the low 40 bits; higher bits are dropped.
    void setManufacturerErrField(unsigned long long field)
    {
        for (int i = 3; i <= 7; ++i) {
            m_data[i] = static_cast<unsigned char>(field & 0xFFu);
            field >>= 8;
        }
    }

    // Error code 0000h: the node reports that all errors have been resolved.
    bool isEmergencyRevolved() const { return emergencyErrorCode() == 0; }

private:
    static constexpr unsigned int ID_MASK = 0x1FFFFFFFu;

    unsigned int m_idWord = 0;
    unsigned int m_timestamp = 0;
    unsigned char m_dataLen = 8;
    unsigned char m_data[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

} // namespace Zub
