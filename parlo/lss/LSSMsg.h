// CiA 305 LSS frame: requests on 7E5h, answers on 7E4h, byte 0 the command
// specifier, values little-endian in bytes 1-4.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/parlo_export.h"

namespace Zub {

// The CiA 305 bit-timing table index.
enum eCiABitRate {
    // These values go out unchanged in byte 2 of the 13h request, so they must keep their numbers;
    // 5 has no name here.
    CIA_BITRATE_1000K = 0,
    CIA_BITRATE_800K = 1,
    CIA_BITRATE_500K = 2,
    CIA_BITRATE_250K = 3,
    CIA_BITRATE_125K = 4,
    CIA_BITRATE_50K = 6,
    CIA_BITRATE_20K = 7,
    CIA_BITRATE_10K = 8,
    CIA_BITRATE_AUTO = 9
};

// Reads and fills the data bytes of one frame. The getters check neither COB-ID nor length, so the
// caller must know that it holds an LSS answer.
class PARLO_EXPORT CLSSMsg : public CCANMsg
{
public:
    static constexpr unsigned int COBID_LSS_MASTER = 0x7E5;
    static constexpr unsigned int COBID_LSS_SLAVE = 0x7E4;

    CLSSMsg() = default;
    // An 8-byte data frame with all data bytes zero.
    explicit CLSSMsg(unsigned int id) : CCANMsg(id, 8) {}
    // Not explicit, so a received frame converts to this type and can be read with the getters
    // below.
    CLSSMsg(const CCANMsg& msg) : CCANMsg(msg) {}
    CLSSMsg& operator=(const CCANMsg& msg)
    {
        CCANMsg::operator=(msg);
        return *this;
    }

    unsigned char commandSpecifier() const { return (*this)[0]; }
    // Command specifier in the low byte, error code in the high byte.
    unsigned short error() const { return static_cast<unsigned short>((*this)[0] | (*this)[1] << 8); }
    // Signed, so an error byte of FFh reads as -1.
    signed char lssError() const { return static_cast<signed char>((*this)[1]); }
    bool isInquiry() const { return commandSpecifier() >= 0x5A && commandSpecifier() <= 0x5E; }
    // Byte 1 of an inquiry answer is data, not an error code: 5Eh 05h reports node id 5 and
    // succeeds, while 11h 01h is a failure.
    bool isSuccessfull() const { return isInquiry() || (*this)[1] == 0; }
    bool isSlaveSwitchedToConfiguration() const { return commandSpecifier() == 0x44; }
    bool isLSSAddressIdentified() const { return commandSpecifier() == 0x4F; }
    bool isNonConfiguredIdentfied() const { return commandSpecifier() == 0x50; }
    // Bytes 78h 56h 34h 12h after the specifier give 12345678h.
    unsigned int inquiredLSSAddress() const { return value32(); }
    unsigned char inquiredNodeId() const { return (*this)[1]; }

    void setSwitchStateGlobalWaiting() { setCmd(0x04, 0); }
    void setSwitchStateGlobalConfiguration() { setCmd(0x04, 1); }
    // Index 0 to 3 gives 40h to 43h. The index is not checked, and 4 would already produce 44h,
    // the specifier of the slave's answer.
    void setSwitchStateSelectiveToConfiguration(int index, unsigned int value) { setCmd32(0x40 + index, value); }
    void setConfigureNodeId(unsigned char nodeId) { setCmd(0x11, nodeId); }
    // Byte 1 stays 0 to select the CiA bit-timing table; byte 2 is the index into it.
    void setConfigureBitRate(eCiABitRate index)
    {
        setCmd(0x13, 0);
        (*this)[2] = static_cast<unsigned char>(index);
    }
    // The delay goes low byte first: 200 ms is 00C8h, sent as C8h 00h.
    void setActivateBitRate(unsigned short delayMs)
    {
        (*this)[0] = 0x15;
        (*this)[1] = static_cast<unsigned char>(delayMs);
        (*this)[2] = static_cast<unsigned char>(delayMs >> 8);
    }
    // Writes the specifier alone. The other bytes keep their contents, so start from a frame made
    // with the id constructor, which zeroes them.
    void setStoreConfiguration() { (*this)[0] = 0x17; }
    void setIdentifyVendorId(unsigned int value) { setCmd32(0x46, value); }
    void setIdentifyProductCode(unsigned int value) { setCmd32(0x47, value); }
    void setIdentifyRevisionLower(unsigned int value) { setCmd32(0x48, value); }
    void setIdentifyRevisionUpper(unsigned int value) { setCmd32(0x49, value); }
    void setIdentifySerialLower(unsigned int value) { setCmd32(0x4A, value); }
    void setIdentifySerialUpper(unsigned int value) { setCmd32(0x4B, value); }
    void setIdentifyNonConfigured() { (*this)[0] = 0x4C; }
    // Index 0 to 3 gives 5Ah to 5Dh; 4 would turn the request into the node id inquiry, 5Eh.
    void setInquireLSSAddress(int index) { (*this)[0] = static_cast<unsigned char>(0x5A + index); }
    void setInquireNodeId() { (*this)[0] = 0x5E; }

private:
    void setCmd(int cmd, unsigned char value)
    {
        (*this)[0] = static_cast<unsigned char>(cmd);
        (*this)[1] = value;
    }
    void setCmd32(int cmd, unsigned int value)
    {
        (*this)[0] = static_cast<unsigned char>(cmd);
        for (unsigned char i = 0; i < 4; ++i)
            (*this)[1 + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    unsigned int value32() const
    {
        // Each byte becomes unsigned before its shift, so a top byte of 80h or more cannot run
        // into the sign bit of an int.
        return unsigned((*this)[1]) | unsigned((*this)[2]) << 8 | unsigned((*this)[3]) << 16 |
               unsigned((*this)[4]) << 24;
    }
};

// The LSS address range of a range identification.
class PARLO_EXPORT CLSSAddressRange
{
public:
    unsigned int serialMin() const { return m_serialMin; }
    unsigned int serialMax() const { return m_serialMax; }
    unsigned int revisionMin() const { return m_revisionMin; }
    unsigned int revisionMax() const { return m_revisionMax; }
    unsigned int vendorId() const { return m_vendorId; }
    unsigned int productCode() const { return m_productCode; }
    // Both bounds are stored as given; they are neither compared nor swapped.
    void setSerialRange(unsigned int lowest, unsigned int highest)
    {
        m_serialMin = lowest;
        m_serialMax = highest;
    }
    void setRevisionRange(unsigned int lowest, unsigned int highest)
    {
        m_revisionMin = lowest;
        m_revisionMax = highest;
    }
    void setVendorId(unsigned int value) { m_vendorId = value; }
    void setProductCode(unsigned int value) { m_productCode = value; }

private:
    unsigned int m_serialMin = 0;
    unsigned int m_serialMax = 0;
    unsigned int m_revisionMin = 0;
    unsigned int m_revisionMax = 0;
    unsigned int m_vendorId = 0;
    unsigned int m_productCode = 0;
};

} // namespace Zub
