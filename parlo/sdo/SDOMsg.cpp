/*
 * Reads and writes the eight data bytes of a CAN frame as SDO fields. Byte 0 is the command, whose
 * top three bits pick the frame kind; index and sub-index sit in bytes 1 to 3 and a size, an abort
 * code or up to four data bytes in 4 to 7, while segments carry data from byte 1. Numbers of
 * several bytes go low byte first. The encoders work in place and in steps: one sets the command
 * byte, then setData reads the kind back from it and fills in the data, so the command has to come
 * first.
 */
#include "parlo/sdo/SDOMsg.h"

#include "parlo/common/StackDiag.h"

#include <algorithm>
#include <cstring>

namespace Zub {

namespace {

unsigned char byteOf(const CCANMsg& msg, unsigned char i)
{
    return msg[i];
}

// Built from single bytes, so neither the host's byte order nor alignment matters: 00 00 02 06
// gives 0x06020000. Each byte is made unsigned before its shift, because 0x80 or more moved up by
// 24 would not fit a signed int.
unsigned int u32Of(const CCANMsg& msg, unsigned char pos)
{
    return unsigned(byteOf(msg, pos)) | unsigned(byteOf(msg, pos + 1)) << 8 |
           unsigned(byteOf(msg, pos + 2)) << 16 | unsigned(byteOf(msg, pos + 3)) << 24;
}

unsigned short u16Of(const CCANMsg& msg, unsigned char pos)
{
    return static_cast<unsigned short>(byteOf(msg, pos) | byteOf(msg, pos + 1) << 8);
}

} // namespace

CSDOMsg::CSDOMsg() = default;

CSDOMsg::CSDOMsg(unsigned int id, eIdentifierType idType)
    : CCANMsg(id, 8, CAN_DATA_FRAME, idType)
{
}

CSDOMsg::CSDOMsg(const CCANMsg& msg)
    : CCANMsg(msg)
{
}

CSDOMsg& CSDOMsg::operator=(const CCANMsg& msg)
{
    CCANMsg::operator=(msg);
    return *this;
}

// --- static decoders ---------------------------------------------------------

unsigned char CSDOMsg::getCmd(const CCANMsg& msg) { return byteOf(msg, 0); }
unsigned char CSDOMsg::getCmdSpecifier(const CCANMsg& msg) { return getCmd(msg) >> 5; }
bool CSDOMsg::isCmdDownloadSeg(const CCANMsg& msg) { return getCmdClass(msg) == CMD_CLASS_00; }
bool CSDOMsg::isCmdInitiateDownload(const CCANMsg& msg) { return getCmdClass(msg) == CMD_CLASS_20; }
bool CSDOMsg::isCmdInitiateUpload(const CCANMsg& msg) { return getCmdClass(msg) == CMD_CLASS_40; }
bool CSDOMsg::isCmdUploadSeg(const CCANMsg& msg) { return getCmdClass(msg) == CMD_CLASS_60; }
bool CSDOMsg::isCmdAbort(const CCANMsg& msg) { return getCmdClass(msg) == CMD_CLASS_80; }
// Asks for the exact abort byte, where isCmdAbort takes the whole range 0x80 to 0x9F. The
// difference counts inside a block download, where 0x85 is segment 5 with the last-segment mark.
bool CSDOMsg::isCmdAbort2(const CCANMsg& msg) { return getCmd(msg) == 0x80; }
bool CSDOMsg::isLastSegment(const CCANMsg& msg) { return (getCmd(msg) & 0x01) != 0; }
bool CSDOMsg::isSizeInidicated(const CCANMsg& msg) { return (getCmd(msg) & 0x01) != 0; }
bool CSDOMsg::isMsgExpeditedTransfer(const CCANMsg& msg) { return (getCmd(msg) & 0x02) != 0; }
bool CSDOMsg::isMsgToggleBitSet(const CCANMsg& msg) { return (getCmd(msg) & 0x10) != 0; }

// Bits 1 to 3 count the unused bytes out of seven: command 0x04 holds 2 there, so 5 bytes are
// data.
unsigned char CSDOMsg::getSegDataSize(const CCANMsg& msg)
{
    return static_cast<unsigned char>(7 - ((getCmd(msg) >> 1) & 0x07));
}

// Bits 2 and 3 count the unused bytes, but only when bit 0 is set: 0x2B gives 4 - 2 = 2. Without
// bit 0 all four bytes are taken as data.
unsigned char CSDOMsg::getExpeditedDataSize(const CCANMsg& msg)
{
    if (!isSizeInidicated(msg))
        return 4;
    return static_cast<unsigned char>(4 - ((getCmd(msg) >> 2) & 0x03));
}

// When no size is indicated, size comes back as 0 even for an expedited frame, for which
// getExpeditedDataSize would answer 4. Callers have to look at sizeIndicated before they use it.
void CSDOMsg::getInitiateDownloadParam(const CCANMsg& msg, bool& expedited, bool& sizeIndicated,
                                       unsigned int& size)
{
    expedited = isMsgExpeditedTransfer(msg);
    sizeIndicated = isSizeInidicated(msg);
    if (!sizeIndicated)
        size = 0;
    else if (expedited)
        size = getExpeditedDataSize(msg);
    else
        size = u32Of(msg, 4);
}

unsigned int CSDOMsg::getUploadDataSize(const CCANMsg& msg) { return u32Of(msg, 4); }
unsigned int CSDOMsg::getAbortCode(const CCANMsg& msg) { return u32Of(msg, 4); }
unsigned short CSDOMsg::getMsgIndexOD(const CCANMsg& msg) { return u16Of(msg, 1); }
unsigned char CSDOMsg::getMsgSubIndexOD(const CCANMsg& msg) { return byteOf(msg, 3); }
unsigned char CSDOMsg::getBlockDownloadBlockSize(const CCANMsg& msg) { return byteOf(msg, 4); }

// Bit 1 tells whether bytes 4 to 7 hold a size; without it they are ignored and 0 stands for
// unknown.
unsigned int CSDOMsg::getBlockDownloadDataSize(const CCANMsg& msg)
{
    return (getCmd(msg) & 0x02) ? u32Of(msg, 4) : 0;
}

unsigned short CSDOMsg::getBlockTransferEndCRC(const CCANMsg& msg) { return u16Of(msg, 1); }

// --- instance decoders -------------------------------------------------------

unsigned short CSDOMsg::getIndexOD() const { return getMsgIndexOD(*this); }
unsigned char CSDOMsg::getSubIndexOD() const { return getMsgSubIndexOD(*this); }
unsigned int CSDOMsg::getAbortCode() const { return getAbortCode(*this); }
const unsigned char* CSDOMsg::expeditedData() const { return &(*this)[4]; }
bool CSDOMsg::isAbortMsg() const { return getCmdClass(*this) == CMD_CLASS_80; }
// The class alone does not tell a request from a response: 0x20 opens a download when the client
// sends it and confirms a segment when the server does. This test and isDownloadRespSeg therefore
// give the same result, and the caller chooses by the direction of the frame.
bool CSDOMsg::isDownloadReq() const { return getCmdClass(*this) == CMD_CLASS_20; }
bool CSDOMsg::isDownloadReqSeg() const { return getCmdClass(*this) == CMD_CLASS_00; }
bool CSDOMsg::isDownloadResp() const { return getCmdClass(*this) == CMD_CLASS_60; }
bool CSDOMsg::isDownloadRespSeg() const { return getCmdClass(*this) == CMD_CLASS_20; }
bool CSDOMsg::isUploadResp() const { return getCmdClass(*this) == CMD_CLASS_40; }
bool CSDOMsg::isExpUploadResp() const { return isUploadResp() && isExpeditedTransfer(); }
bool CSDOMsg::isUploadRespSeg() const { return getCmdClass(*this) == CMD_CLASS_00; }
bool CSDOMsg::isExpeditedTransfer() const { return isMsgExpeditedTransfer(*this); }
bool CSDOMsg::isLastSegment() const { return isLastSegment(*this); }
bool CSDOMsg::isToggleBitSet() const { return isMsgToggleBitSet(*this); }

// The block download answers share class 0xA0 and differ in the low two bits: 0 for the start, 1
// for the end, 2 for a sub-block. Bit 2 is not looked at, so 0xA4 counts as a start.
bool CSDOMsg::isBlockDownloadInitResp() const
{
    return getCmdClass(*this) == CMD_CLASS_A0 && (getCmd(*this) & 0x03) == 0;
}

bool CSDOMsg::isBlockDownloadEndResp() const
{
    return getCmdClass(*this) == CMD_CLASS_A0 && (getCmd(*this) & 0x03) == 1;
}

bool CSDOMsg::isBlockDownloadSubBlockResp() const
{
    return getCmdClass(*this) == CMD_CLASS_A0 && (getCmd(*this) & 0x03) == 2;
}

unsigned char CSDOMsg::getExpDataSize() const { return getExpeditedDataSize(*this); }
unsigned char CSDOMsg::getSegDataSize() const { return getSegDataSize(*this); }

unsigned char CSDOMsg::getDataSize() const
{
    if (isExpUploadResp())
        return getExpDataSize();
    // Class 0x00 is also that of a download segment request, which keeps its count bits in the
    // same place, so this branch measures both.
    if (isUploadRespSeg())
        return getSegDataSize();
    return 0;
}

void CSDOMsg::getData(void* buffer, unsigned char size) const
{
    unsigned char count = 0;
    unsigned char first = 0;
    if (isExpUploadResp()) {
        count = getExpDataSize();
        first = 4;
    } else if (isUploadRespSeg()) {
        count = getSegDataSize();
        first = 1;
    } else {
        (void)PARLO_CHECK(false, "false");
        return;
    }
    // A bad size is only reported, and the copy goes on with the smaller of the two counts. A size
    // of 8 for a segment of 5 bytes copies 5 and leaves the last three bytes of the buffer as they
    // were.
    if (size == 0 || size > count)
        (void)PARLO_CHECK(false, "(BufSize <= data_size) && (BufSize > 0)");
    const unsigned char n = std::min(size, count);
    if (buffer != nullptr && n > 0)
        std::memcpy(buffer, &(*this)[first], n);
}

// --- encoders ----------------------------------------------------------------

void CSDOMsg::putU16(unsigned char pos, unsigned short value)
{
    (*this)[pos] = static_cast<unsigned char>(value);
    (*this)[pos + 1] = static_cast<unsigned char>(value >> 8);
}

void CSDOMsg::putU32(unsigned char pos, unsigned int value)
{
    for (unsigned char i = 0; i < 4; ++i)
        (*this)[pos + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A start of 8 clears nothing; a full segment of seven bytes ends up here with that value.
void CSDOMsg::clearBytes(unsigned char from)
{
    for (unsigned char i = from; i < 8; ++i)
        (*this)[i] = 0;
}

void CSDOMsg::setIndexAndSub(unsigned short index, unsigned char subIndex)
{
    putU16(1, index);
    (*this)[3] = subIndex;
}

void CSDOMsg::setUploadReq(unsigned short index, unsigned char subIndex)
{
    (*this)[0] = 0x40;
    setIndexAndSub(index, subIndex);
}

void CSDOMsg::setUploadReqSeg()
{
    (*this)[0] = 0x60;
    clearBytes(1);
}

void CSDOMsg::setDownloadReq(unsigned short index, unsigned char subIndex, unsigned short size)
{
    // More than four bytes cannot travel in this frame, so 0x21 opens a segmented transfer.
    // Otherwise the data is expedited and bits 2 and 3 count the unused bytes: size 2 gives 0x23 |
    // 2 << 2 = 0x2B. Bytes 4 to 7 are left for the caller to fill.
    if (size > 4)
        (*this)[0] = 0x21;
    else
        (*this)[0] = static_cast<unsigned char>(0x23 | (((4 - size) % 4) << 2));
    setIndexAndSub(index, subIndex);
}

// Count bits of 7 mean that the segment holds no data yet; setData puts the real count there.
void CSDOMsg::setDownloadReqSeg() { (*this)[0] = 0x0E; }

void CSDOMsg::setInitiateDownloadResp(unsigned short index, unsigned char subIndex)
{
    (*this)[0] = 0x60;
    setIndexAndSub(index, subIndex);
    clearBytes(4);
}

void CSDOMsg::setInitiateUploadResp(unsigned short index, unsigned char subIndex, unsigned int size)
{
    // Only a size above four is written into bytes 4 to 7. For a smaller one they belong to the
    // value itself, which has to follow through setData.
    if (size > 4) {
        (*this)[0] = 0x41;
        putU32(4, size);
    } else {
        (*this)[0] = static_cast<unsigned char>(0x43 | (((4 - size) % 4) << 2));
    }
    setIndexAndSub(index, subIndex);
}

void CSDOMsg::setSegDownloadResp()
{
    (*this)[0] = 0x20;
    clearBytes(1);
}

void CSDOMsg::setSegUploadResp() { (*this)[0] = 0x0E; }

// Leaves bytes 1 to 3 alone, so a frame that already names its object goes on naming it;
// setAbortMsg writes those bytes too.
void CSDOMsg::setAbortCode(unsigned int code)
{
    (*this)[0] = 0x80;
    putU32(4, code);
}

void CSDOMsg::setAbortMsg(unsigned short index, unsigned char subIndex, unsigned int code)
{
    (*this)[0] = 0x80;
    setIndexAndSub(index, subIndex);
    putU32(4, code);
}

// In 0xC6 bit 2 announces CRC support, bit 1 the size in bytes 4 to 7, and the clear bit 0 marks
// the start of the transfer, not its end.
void CSDOMsg::setBlockDownloadInitiate(unsigned short index, unsigned char subIndex, unsigned int size)
{
    (*this)[0] = 0xC6;
    setIndexAndSub(index, subIndex);
    putU32(4, size);
}

void CSDOMsg::setBlockDownloadEnd(unsigned char lastSegmentBytes, unsigned short crc)
{
    // Counts the unused bytes of the last segment: 3 used bytes give 4 and so the command 0xD1, 7
    // used bytes give 0.
    const unsigned n = (7u - lastSegmentBytes) % 8u;
    (*this)[0] = static_cast<unsigned char>(0xC1 | (n << 2));
    putU16(1, crc);
}

// Byte 0 of a block segment holds the sequence number in its low seven bits, and both branches
// keep it: 0x05 becomes 0x85 and back again.
void CSDOMsg::setBlockDownloadLastSegment(bool last)
{
    if (last)
        (*this)[0] = static_cast<unsigned char>((*this)[0] | 0x80);
    else
        (*this)[0] = static_cast<unsigned char>((*this)[0] & 0x7F);
}

// Byte 0 is left to the sequence number. The returned count lets the caller move on through its
// data; a null source gives seven zero bytes and 0.
unsigned int CSDOMsg::setBlockTransferData(const void* source, unsigned int length)
{
    const unsigned int count = std::min(length, 7u);
    if (source != nullptr && count > 0)
        std::memcpy(&(*this)[1], source, count);
    clearBytes(static_cast<unsigned char>(1 + (source != nullptr ? count : 0)));
    return source != nullptr ? count : 0;
}

void CSDOMsg::setBlockTransferInitiateResp(unsigned short index, unsigned char subIndex,
                                           unsigned char blockSize)
{
    (*this)[0] = 0xA4;
    setIndexAndSub(index, subIndex);
    (*this)[4] = blockSize;
    clearBytes(5);
}

void CSDOMsg::setBlockTransferConfirmBlockResp(unsigned char ackSeq, unsigned char blockSize)
{
    (*this)[0] = 0xA2;
    (*this)[1] = ackSeq;
    (*this)[2] = blockSize;
    clearBytes(3);
}

// The end answer has no field for the object, so both parameters go unused.
void CSDOMsg::setBlockTransferEndResp(unsigned short, unsigned char)
{
    (*this)[0] = 0xA1;
    clearBytes(1);
}

void CSDOMsg::setLastSegment() { (*this)[0] = static_cast<unsigned char>((*this)[0] | 0x01); }

void CSDOMsg::toggle() { (*this)[0] = static_cast<unsigned char>((*this)[0] ^ 0x10); }

unsigned int CSDOMsg::setData(const void* source, unsigned int length, bool sizeIndicated)
{
    const unsigned char cls = getCmdClass(*this);
    if (cls == CMD_CLASS_00) {
        // Mask 0xF1 keeps the class, toggle and last-segment bits and replaces only the count: 5
        // bytes put into a fresh 0x0E frame give 0x04. The toggle may therefore be set before or
        // after the data.
        const unsigned int count = source != nullptr ? std::min(length, 7u) : 0;
        if (count > 0)
            std::memcpy(&(*this)[1], source, count);
        (*this)[0] = static_cast<unsigned char>(((*this)[0] & 0xF1) | ((7 - count) << 1));
        clearBytes(static_cast<unsigned char>(1 + count));
        return count;
    }
    if (cls == CMD_CLASS_20 || cls == CMD_CLASS_40) {
        if (length > 4)
            (void)PARLO_CHECK(false, "size <= 4");
        const unsigned int count = source != nullptr ? std::min(length, 4u) : 0;
        if (count > 0)
            std::memcpy(&(*this)[4], source, count);
        // Mask 0xF2 keeps the expedited bit as it was. A 0x21 request given its four-byte total
        // size stays 0x21, while 0x23 with two data bytes becomes 0x2B.
        if (sizeIndicated)
            (*this)[0] = static_cast<unsigned char>(((*this)[0] & 0xF2) | 0x01 | (((4 - count) % 4) << 2));
        else
            (*this)[0] = static_cast<unsigned char>((*this)[0] & 0xF2);
        clearBytes(static_cast<unsigned char>(4 + count));
        return count;
    }
    (void)PARLO_CHECK(false, "false");
    return 0;
}

} // namespace Zub
