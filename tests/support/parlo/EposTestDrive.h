// EPOS and EPOS4 drives for tests: the CiA 402 twin with the vendor objects
// the EPOS drive classes use. The velocity demand value (606Bh), I/O (2071h, 2078h, 207Ch), position marker
// (2074h), averaged values, following error, version, encoder and custom
// memory objects as plain journalled entries; the version in bits 20-23 of
// the product code (1018h sub 2); homing on the current position that takes
// the position from the home-position object (2081h with method 35, 30B0h
// with method 37 on the EPOS4) and sets status bit 12; and the firmware
// download target 2FFFh, whose sectors (subs 2-5) keep the bytes they
// receive. The node id and bit rate (2000h, 2001h) are the local node's own
// objects here, not the drive's.
#pragma once

#include "tests/support/parlo/Ds402TestDrive.h"

#include <cstdint>
#include <set>
#include <vector>

namespace ParloTest {

class CEposTestDrive : public CDs402TestDrive
{
public:
    // One write into the firmware target, in the order they came.
    struct CFirmwareWrite
    {
        unsigned char subIndex;
        std::vector<std::uint8_t> bytes;
    };

    explicit CEposTestDrive(unsigned char nodeId);
    ~CEposTestDrive() override;

    // Bits 20-23 of the product code.
    void setEposVersion(unsigned int version);
    void setRevisionNumber(std::uint32_t revision);

    std::vector<CFirmwareWrite> firmwareWrites() const;
    // True: SDO downloads to the entry are refused at their start.
    void setWriteRefused(unsigned short index, unsigned char subIndex, bool refused);
    // The same for the firmware sector 2 (2FFFh sub 4).
    void setFirmwareSectorRefused(bool refused);

protected:
    // pulseNumberBytes: the size of the encoder pulse number (2210h sub 1),
    // 2 on version 1 drives.
    CEposTestDrive(unsigned char nodeId, unsigned int version, unsigned char pulseNumberBytes);
    // The home-position object and method of the generation.
    void setHomingOnCurrentPosition(unsigned short homePositionObject, signed char method);

    void entryWritten(unsigned short index, unsigned char subIndex, std::uint32_t value) override;
    void controlWordWritten(std::uint16_t previous, std::uint16_t current) override;
    bool notifyObjDicWrite(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode) override;

private:
    void addEposObjects(unsigned char pulseNumberBytes);
    void addFirmwareTarget();
    bool onSectorWrite(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param);

    unsigned short m_homePositionObject = 0x2081;
    signed char m_homingMethod = 35;
    std::vector<std::vector<std::uint8_t>> m_sectors;
    std::vector<CFirmwareWrite> m_firmwareWrites;
    std::set<unsigned int> m_refusedWrites;
};

// A drive of version 1, whose encoder pulse number has 16 bits.
class CEposV1TestDrive : public CEposTestDrive
{
public:
    explicit CEposV1TestDrive(unsigned char nodeId);
};

// The EPOS4 adds the averaged velocity 30D3h sub 1, the encoder pulse
// number 3000h sub 5, custom memory 210Ch and the home position 30B0h.
class CEpos4TestDrive : public CEposTestDrive
{
public:
    explicit CEpos4TestDrive(unsigned char nodeId);
};

} // namespace ParloTest
