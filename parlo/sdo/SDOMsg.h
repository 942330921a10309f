// SDO protocol frame: the eight data bytes of a CAN frame read and written as
// command byte, object index and sub-index, and four bytes of data, size or
// abort code. Client, block-transfer handler, remote entries and the local
// node's server build and parse SDO frames only through this class; it knows
// nothing of identifiers.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/parlo_export.h"

namespace Zub {

class PARLO_EXPORT CSDOMsg : public CCANMsg
{
public:
    // Command specifier classes (bits 7-5 of byte 0).
    enum eCmdClass : unsigned char {
        CMD_CLASS_00 = 0x00, // download segment request / upload segment response
        CMD_CLASS_20 = 0x20, // initiate download request / download segment response
        CMD_CLASS_40 = 0x40, // initiate upload request / initiate upload response
        CMD_CLASS_60 = 0x60, // upload segment request / initiate download response
        CMD_CLASS_80 = 0x80, // abort
        CMD_CLASS_A0 = 0xA0, // block download response
        CMD_CLASS_C0 = 0xC0  // block download request
    };

    CSDOMsg();
    // An 8-byte data frame with all data bytes zero.
    explicit CSDOMsg(unsigned int id, eIdentifierType idType = CAN_ID_11BIT);
    CSDOMsg(const CCANMsg& msg);
    CSDOMsg(const CSDOMsg& other) = default;
    CSDOMsg(CSDOMsg&& other) = default;
    CSDOMsg& operator=(const CSDOMsg& other) = default;
    CSDOMsg& operator=(CSDOMsg&& other) = default;
    // Keeps the blocked flag.
    CSDOMsg& operator=(const CCANMsg& msg);

    void setBlocked(bool blocked) { m_blocked = blocked; }
    bool isBlocked() const { return m_blocked; }

    // Decoders on any received frame.
    static unsigned char getCmd(const CCANMsg& msg);
    static unsigned char getCmdSpecifier(const CCANMsg& msg);
    static unsigned char getCmdClass(const CCANMsg& msg) { return getCmd(msg) & 0xE0; }
    static bool isCmdDownloadSeg(const CCANMsg& msg);
    static bool isCmdInitiateDownload(const CCANMsg& msg);
    static bool isCmdInitiateUpload(const CCANMsg& msg);
    static bool isCmdUploadSeg(const CCANMsg& msg);
    static bool isCmdAbort(const CCANMsg& msg);
    static bool isCmdAbort2(const CCANMsg& msg);
    static bool isLastSegment(const CCANMsg& msg);
    static bool isSizeInidicated(const CCANMsg& msg);
    static bool isMsgExpeditedTransfer(const CCANMsg& msg);
    static bool isMsgToggleBitSet(const CCANMsg& msg);
    static unsigned char getSegDataSize(const CCANMsg& msg);
    static unsigned char getExpeditedDataSize(const CCANMsg& msg);
    static void getInitiateDownloadParam(const CCANMsg& msg, bool& expedited, bool& sizeIndicated,
                                         unsigned int& size);
    static unsigned int getUploadDataSize(const CCANMsg& msg);
    static unsigned int getAbortCode(const CCANMsg& msg);
    static unsigned short getMsgIndexOD(const CCANMsg& msg);
    static unsigned char getMsgSubIndexOD(const CCANMsg& msg);
    static unsigned char getBlockDownloadBlockSize(const CCANMsg& msg);
    static unsigned int getBlockDownloadDataSize(const CCANMsg& msg);
    static unsigned short getBlockTransferEndCRC(const CCANMsg& msg);

    // Decoders on this frame.
    unsigned short getIndexOD() const;
    unsigned char getSubIndexOD() const;
    unsigned int getAbortCode() const;
    const unsigned char* expeditedData() const;
    bool isAbortMsg() const;
    bool isDownloadReq() const;
    bool isDownloadReqSeg() const;
    bool isDownloadResp() const;
    bool isDownloadRespSeg() const;
    bool isUploadResp() const;
    bool isExpUploadResp() const;
    bool isUploadRespSeg() const;
    bool isExpeditedTransfer() const;
    bool isLastSegment() const;
    bool isToggleBitSet() const;
    bool isBlockDownloadInitResp() const;
    bool isBlockDownloadEndResp() const;
    bool isBlockDownloadSubBlockResp() const;
    // Data bytes this frame carries: expedited upload response or segment.
    unsigned char getDataSize() const;
    // Copies at most size data bytes of an expedited upload response or of a
    // segment into buffer.
    void getData(void* buffer, unsigned char size) const;

    // Encoders.
    void setUploadReq(unsigned short index, unsigned char subIndex);
    void setUploadReqSeg();
    void setDownloadReq(unsigned short index, unsigned char subIndex, unsigned short size);
    void setDownloadReqSeg();
    void setIndexAndSub(unsigned short index, unsigned char subIndex);
    void setInitiateDownloadResp(unsigned short index, unsigned char subIndex);
    void setInitiateUploadResp(unsigned short index, unsigned char subIndex, unsigned int size);
    void setSegDownloadResp();
    void setSegUploadResp();
    void setAbortCode(unsigned int code);
    void setAbortMsg(unsigned short index, unsigned char subIndex, unsigned int code);
    void setBlockDownloadInitiate(unsigned short index, unsigned char subIndex, unsigned int size);
    void setBlockDownloadEnd(unsigned char lastSegmentBytes, unsigned short crc);
    void setBlockDownloadLastSegment(bool last);
    unsigned int setBlockTransferData(const void* source, unsigned int length);
    void setBlockTransferInitiateResp(unsigned short index, unsigned char subIndex, unsigned char blockSize);
    void setBlockTransferConfirmBlockResp(unsigned char ackSeq, unsigned char blockSize);
    void setBlockTransferEndResp(unsigned short index, unsigned char subIndex);
    void setLastSegment();
    void toggle();
    // Fills the data part of the frame kind already in byte 0; returns the
    // number of bytes taken from source.
    unsigned int setData(const void* source, unsigned int length, bool sizeIndicated);

protected:
    unsigned char getExpDataSize() const;
    unsigned char getSegDataSize() const;

private:
    void putU16(unsigned char pos, unsigned short value);
    void putU32(unsigned char pos, unsigned int value);
    void clearBytes(unsigned char from);

    bool m_blocked = false;
};

} // namespace Zub
