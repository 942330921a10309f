/*
 * Fills, reads and prints a CAN frame. The data length is stored as given, so each method here
 * that goes by it applies its own limit of eight bytes. A failed argument check does not end a
 * call by itself: where a shortened copy or a wrapped index is still possible the work goes on,
 * while a null buffer or a start beyond byte 7 leaves without copying.
 */
#include "parlo/common/CANMsg.h"

#include "parlo/common/StackDiag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Zub {

CCANMsg::~CCANMsg() = default;

void CCANMsg::setFrame(unsigned int id, unsigned char len, eFrameType frameType, eIdentifierType idType)
{
    PARLO_CHECK(id <= STD_ID_MASK, "ID <= PARLO_STD_ID_MASK");
    PARLO_CHECK(len <= 8, "Len <= 8");
    m_dataLen = len;
    // The mask keeps a large id out of the flag bits; 181h as an 11-bit remote frame gives
    // 40000181h. The word is built anew, so a self-reception bit set earlier is dropped.
    m_idWord = (id & ID_MASK) | frameType | idType;
}

void CCANMsg::setData(const char* buffer, unsigned char position, unsigned char size)
{
    const bool bufferOk = PARLO_CHECK(buffer != nullptr, "pcDatabuf != 0");
    const bool positionOk = PARLO_CHECK(position < 8, "cPos < 8");
    if (positionOk)
        PARLO_CHECK(size <= 8 - position, "bSize <= (8 - cPos)");
    // A start of 9 must not get past here, since 8u - position would wrap to a huge number.
    // Position 6 with size 4 passes and writes two bytes, 6 and 7.
    if (!bufferOk || !positionOk)
        return;
    std::memcpy(m_data.bytes + position, buffer, std::min<unsigned>(size, 8u - position));
}

void CCANMsg::copyData(void* buffer) const
{
    if (!PARLO_CHECK(buffer != nullptr, "pBuf != 0"))
        return;
    std::memcpy(buffer, m_data.bytes, std::min<unsigned>(m_dataLen, 8u));
}

void CCANMsg::copyDataBytes(void* buffer, unsigned char startByte, unsigned char size) const
{
    const bool bufferOk = PARLO_CHECK(buffer != nullptr, "pBuf != 0");
    const bool startOk = PARLO_CHECK(startByte < 8, "StartByte < 8");
    if (startOk)
        PARLO_CHECK(size <= 8 - startByte, "Size <= (8 - StartByte)");
    if (!bufferOk || !startOk)
        return;
    // The frame's data length plays no part here: bytes beyond it are copied as they are stored.
    std::memcpy(buffer, m_data.bytes + startByte, std::min<unsigned>(size, 8u - startByte));
}

unsigned char& CCANMsg::operator[](unsigned char index)
{
    PARLO_CHECK(index < 8, "index < 8");
    return m_data.bytes[index & 7u];
}

std::string CCANMsg::toString() const
{
    char text[80];
    const unsigned int extended = isExtended() ? 1 : 0;
    if (isRTR()) {
        std::snprintf(text, sizeof text, "[ID:%03X] [R:1] [E:%d] [L:%d]", getID(), extended, m_dataLen);
        return text;
    }
    int used = std::snprintf(text, sizeof text, "[ID:%03X] [R:%d] [E:%d] [L:%d]", getID(), 0, extended, m_dataLen);
    const unsigned count = std::min<unsigned>(m_dataLen, 8u);
    if (count == 0)
        return text;
    // snprintf returns the length it wanted to write, so used is checked before it serves as an
    // offset. Two bytes 01h and FFh add " [01 FF" here and the bracket afterwards.
    for (unsigned i = 0; i < count && used > 0 && used < static_cast<int>(sizeof text); ++i)
        used += std::snprintf(text + used, sizeof text - used, i == 0 ? " [%02X" : " %02X", m_data.bytes[i]);
    if (used > 0 && used < static_cast<int>(sizeof text))
        std::snprintf(text + used, sizeof text - used, "]");
    return text;
}

std::string CCANMsg::getTimestampString() const
{
    char text[24];
    // The divisors make one tick a tenth of a millisecond: 36754321 prints as 1:01:15:432.1, which
    // is hours, minutes, seconds, milliseconds and the tenth.
    const unsigned int t = m_timestamp;
    std::snprintf(text, sizeof text, "%d:%02d:%02d:%03d.%d", static_cast<int>(t / 36000000u),
                  static_cast<int>((t / 600000u) % 60u), static_cast<int>((t / 10000u) % 60u),
                  static_cast<int>((t / 10u) % 1000u), static_cast<int>(t % 10u));
    return text;
}

} // namespace Zub
