// The CAN frame record every layer of the CANopen stack passes around: the
// identifier word (identifier plus extended, remote and self-reception bits),
// the reception time stamp, the data length and eight data bytes.
#pragma once

#include "parlo/parlo_export.h"

#include <cstdint>
#include <string>

namespace Zub {

// The frame kinds carry their bit of the identifier word in place.
enum eFrameType : unsigned int { CAN_DATA_FRAME = 0, CAN_REMOTE_FRAME = 0x40000000u };
enum eIdentifierType : unsigned int { CAN_ID_11BIT = 0, CAN_ID_29BIT = 0x20000000u };

union uCANMsgData
{
    unsigned char bytes[8];
    unsigned short words[4];
    unsigned int dwords[2];
    std::uint64_t qword;
};
static_assert(sizeof(uCANMsgData) == 8, "a frame holds exactly eight data bytes");

class PARLO_EXPORT CCANMsg
{
public:
    static constexpr unsigned int ID_MASK = 0x1FFFFFFFu;
    static constexpr unsigned int EXTENDED_BIT = 0x20000000u;
    static constexpr unsigned int RTR_BIT = 0x40000000u;
    static constexpr unsigned int SELF_RX_BIT = 0x80000000u;
    static constexpr unsigned int STD_ID_MASK = 0x7FFu;

    CCANMsg(unsigned int id = 0, unsigned char len = 0, eFrameType frameType = CAN_DATA_FRAME,
            eIdentifierType idType = CAN_ID_11BIT)
        : m_idWord((id & ID_MASK) | frameType | idType)
        , m_dataLen(len)
    {
        m_data.qword = 0;
    }
    CCANMsg(const CCANMsg&) = default;
    CCANMsg& operator=(const CCANMsg&) = default;
    virtual ~CCANMsg();

    virtual std::string toString() const;
    virtual std::string getTimestampString() const;

    // Logs an identifier above 7FFh or a length above 8; stores them all the
    // same (the length is clamped wherever bytes are touched).
    void setFrame(unsigned int id, unsigned char len, eFrameType frameType, eIdentifierType idType);

    unsigned int getID() const { return m_idWord & ID_MASK; }
    void setID(unsigned int id) { m_idWord = (m_idWord & ~ID_MASK) | (id & ID_MASK); }
    // The whole identifier word with its three flag bits.
    unsigned int getIdWord() const { return m_idWord; }

    bool isExtended() const { return (m_idWord & EXTENDED_BIT) != 0; }
    void setExtended(bool on) { setFlag(EXTENDED_BIT, on); }
    bool isRTR() const { return (m_idWord & RTR_BIT) != 0; }
    void setRTR(bool on) { setFlag(RTR_BIT, on); }
    bool isSelfReceptionFlagSet() const { return (m_idWord & SELF_RX_BIT) != 0; }
    void enableSelfReception(bool on) { setFlag(SELF_RX_BIT, on); }

    unsigned char getDataLen() const { return m_dataLen; }
    void setDataLen(unsigned char len) { m_dataLen = len; }
    unsigned int getTimestamp() const { return m_timestamp; }
    void setTimestamp(unsigned int stamp) { m_timestamp = stamp; }

    const uCANMsgData& readData() const { return m_data; }
    void setData(const uCANMsgData& data) { m_data = data; }
    void clearData() { m_data.qword = 0; }

    // Bytes position .. position + size - 1; a request beyond byte 7 is
    // logged and only the part inside the frame is written.
    void setData(const char* buffer, unsigned char position, unsigned char size);
    // The first data-length bytes (at most 8).
    void copyData(void* buffer) const;
    void copyDataBytes(void* buffer, unsigned char startByte, unsigned char size) const;

    // An index of 8 or more is logged and wraps into the eight bytes.
    unsigned char& operator[](unsigned char index);
    const unsigned char& operator[](unsigned char index) const { return m_data.bytes[index & 7u]; }

private:
    void setFlag(unsigned int bit, bool on) { m_idWord = on ? (m_idWord | bit) : (m_idWord & ~bit); }

    unsigned int m_idWord;
    unsigned int m_timestamp = 0;
    unsigned char m_dataLen;
    uCANMsgData m_data;
};

} // namespace Zub
