/*
 * Extends the CiA 402 twin with vendor entries, a version in the product code and a firmware
 * target that logs what it receives. The constructors fill the dictionary; after that, callbacks
 * do the work. A download is first checked against the refused entries, then sector data arrives
 * in onSectorWrite and plain values in entryWritten, both feeding one log. Control words reach
 * controlWordWritten, which carries out homing. The dictionary's lock guards the settings,
 * refusals and log.
 */
#include "tests/support/parlo/EposTestDrive.h"

#include "parlo/objdic/LocalObjDictionary.h"
#include "parlo/objdic/ObjDicWriteParam.h"
#include "parlo/objdic/SdoAbortCodes.h"
#include "parlo/slave/SlaveDevice_p.h"
#include "tests/support/parlo/Ds402Objects.h"

#include <cstring>
#include <iterator>

namespace ParloTest {

namespace {
using namespace Zub;
using namespace Ds402Objects;

constexpr unsigned short FIRMWARE_TARGET = 0x2FFF;
constexpr unsigned char FIRST_SECTOR_SUB = 2;
constexpr unsigned char REFUSED_SECTOR_SUB = 4;
constexpr std::uint32_t SECTOR_SIZES[] = {2048, 8192, 49152, 8192};
constexpr unsigned int DEFAULT_VERSION = 2;

// Only the low four bits of the version survive, landing in bits 20 to 23: version 2 gives
// 00202001h, and 16 would wrap to 0.
std::uint32_t productCodeOf(unsigned int version)
{
    return ((version & 0xFu) << 20) | 0x2001u;
}
} // namespace

CEposTestDrive::CEposTestDrive(unsigned char nodeId)
    : CEposTestDrive(nodeId, DEFAULT_VERSION, 4)
{
}

CEposTestDrive::CEposTestDrive(unsigned char nodeId, unsigned int version, unsigned char pulseNumberBytes)
    : CDs402TestDrive(nodeId)
{
    setEposVersion(version);
    addEposObjects(pulseNumberBytes);
    addFirmwareTarget();
}

CEposTestDrive::~CEposTestDrive()
{
    // The device thread must not run into this part while it goes.
    stopProcessing();
}

void CEposTestDrive::addEposObjects(unsigned char pulseNumberBytes)
{
    const auto count = [this](unsigned short index, unsigned char subs) {
        addConstObjDicEntry(index, 0, subs, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    };
    count(0x2071, 4);
    addPlainEntry(0x2071, 1, CANOPEN_UNSIGNED16);
    // Function mask of the inputs; the axis reads it at connect.
    addPlainEntry(0x2071, 2, CANOPEN_UNSIGNED16);
    addPlainEntry(0x2071, 4, CANOPEN_UNSIGNED16, 0xFFFF);
    count(0x2078, 1);
    addPlainEntry(0x2078, 1, CANOPEN_UNSIGNED16);
    count(0x207C, 2);
    addPlainEntry(0x207C, 1, CANOPEN_INTEGER16);
    addPlainEntry(0x207C, 2, CANOPEN_INTEGER16);
    count(0x2074, 6);
    for (unsigned char sub : {1, 5, 6})
        addPlainEntry(0x2074, sub, CANOPEN_INTEGER32);
    addPlainEntry(0x2074, 2, CANOPEN_UNSIGNED8);
    addPlainEntry(0x2074, 3, CANOPEN_UNSIGNED8);
    addPlainEntry(0x2074, 4, CANOPEN_UNSIGNED16);
    addPlainEntry(0x606B, 0, CANOPEN_INTEGER32);
    addPlainEntry(0x2027, 0, CANOPEN_INTEGER16);
    addPlainEntry(0x2028, 0, CANOPEN_INTEGER32);
    addPlainEntry(0x20F4, 0, CANOPEN_INTEGER16);
    count(0x2003, 1);
    addPlainEntry(0x2003, 1, CANOPEN_UNSIGNED16);
    count(0x2210, 1);
    addPlainEntry(0x2210, 1, pulseNumberBytes == 2 ? CANOPEN_UNSIGNED16 : CANOPEN_UNSIGNED32);
    count(0x200C, 4);
    for (unsigned char sub = 1; sub <= 4; ++sub)
        addPlainEntry(0x200C, sub, CANOPEN_UNSIGNED32);
    addPlainEntry(0x2081, 0, CANOPEN_INTEGER32);
    // Maximum profile velocity and the velocity and acceleration notation
    // indices, read when an axis takes its configuration from the drive.
    addPlainEntry(0x607F, 0, CANOPEN_UNSIGNED32);
    addPlainEntry(0x608B, 0, CANOPEN_INTEGER8);
    addPlainEntry(0x608D, 0, CANOPEN_INTEGER8);
}

void CEposTestDrive::addFirmwareTarget()
{
    CObjDicAccessGuard guard(objectDictionary());
    // The 5 covers sub 1 plus the four sectors at subs 2 to 5; another entry in SECTOR_SIZES needs
    // a higher count here.
    addConstObjDicEntry(FIRMWARE_TARGET, 0, 5, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(FIRMWARE_TARGET, 1, CANOPEN_UNSIGNED32);
    m_sectors.resize(std::size(SECTOR_SIZES));
    for (std::size_t i = 0; i < std::size(SECTOR_SIZES); ++i) {
        // Each buffer reaches its final size before its address goes to the entry; a later assign
        // or resize could move the bytes and leave that pointer dangling.
        m_sectors[i].assign(SECTOR_SIZES[i], 0);
        CLocalObjDicEntry* entry = addObjDicEntry(FIRMWARE_TARGET, static_cast<unsigned char>(FIRST_SECTOR_SUB + i),
                                                  m_sectors[i].data(), SECTOR_SIZES[i], CANOPEN_DOMAIN,
                                                  ENDIAN_INSENSITIVE, OBJDIC_ACCESS_READ_WRITE,
                                                  OBJDIC_PDO_MAPPING_NONE);
        entry->setEntryWriteCallback(ObjDicEntryWriteCallback(this, &CEposTestDrive::onSectorWrite));
    }
}

// Stores the data in the entry, then logs a copy of just the transferred bytes, so a 100-byte
// download into the 2048-byte sector is logged as 100 bytes.
bool CEposTestDrive::onSectorWrite(Zub::CLocalObjDicEntry* entry, Zub::CObjDicWriteParam& param)
{
    // Called with the dictionary's lock held.
    entry->writeData(param.newData);
    const auto* bytes = static_cast<const std::uint8_t*>(param.newData);
    m_firmwareWrites.push_back({entry->subIndex(), std::vector<std::uint8_t>(bytes, bytes + param.transferredBytes)});
    return true;
}

// A refused entry ends here with an abort code, before the base class is asked; for other entries
// the base class decides. The lock covers just the lookup and is released before the base call.
bool CEposTestDrive::notifyObjDicWrite(unsigned short index, unsigned char subIndex, std::uint32_t& abortCode)
{
    bool refused = false;
    {
        CObjDicAccessGuard guard(objectDictionary());
        refused = m_refusedWrites.count(keyOf(index, subIndex)) != 0;
    }
    if (refused) {
        abortCode = Zub::SDO_ABORT_CANNOT_STORE;
        return false;
    }
    return CDs402TestDrive::notifyObjDicWrite(index, subIndex, abortCode);
}

// Refusing an entry twice, or allowing one that was not refused, changes nothing, as the entries
// form a set.
void CEposTestDrive::setWriteRefused(unsigned short index, unsigned char subIndex, bool refused)
{
    CObjDicAccessGuard guard(objectDictionary());
    if (refused)
        m_refusedWrites.insert(keyOf(index, subIndex));
    else
        m_refusedWrites.erase(keyOf(index, subIndex));
}

void CEposTestDrive::setFirmwareSectorRefused(bool refused)
{
    setWriteRefused(FIRMWARE_TARGET, REFUSED_SECTOR_SUB, refused);
}

std::vector<CEposTestDrive::CFirmwareWrite> CEposTestDrive::firmwareWrites() const
{
    CObjDicAccessGuard guard(objectDictionary());
    // The copy is made while the guard is still held, so a download under way cannot change the
    // vector meanwhile.
    return m_firmwareWrites;
}

void CEposTestDrive::setEposVersion(unsigned int version)
{
    CObjDicAccessGuard guard(objectDictionary());
    d_func()->productCode = productCodeOf(version);
}

void CEposTestDrive::setRevisionNumber(std::uint32_t revision)
{
    CObjDicAccessGuard guard(objectDictionary());
    d_func()->revisionNumber = revision;
}

// Both values change under one lock, so a control word never meets the new object with the old
// method.
void CEposTestDrive::setHomingOnCurrentPosition(unsigned short homePositionObject, signed char method)
{
    CObjDicAccessGuard guard(objectDictionary());
    m_homePositionObject = homePositionObject;
    m_homingMethod = method;
}

// Logs a write to sub 1 as four bytes in host order, so 1 becomes 01 00 00 00 on a little-endian
// machine. Sharing the sectors' log keeps the order across sub-indexes. The caller holds the lock.
void CEposTestDrive::entryWritten(unsigned short index, unsigned char subIndex, std::uint32_t value)
{
    if (index == FIRMWARE_TARGET && subIndex == 1) {
        std::vector<std::uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        m_firmwareWrites.push_back({subIndex, bytes});
    }
}

// Homing completes at once, within the control word that starts it. It needs a rising new
// set-point bit, so repeating a word with the bit still set does nothing here. The homing mode
// must already be displayed, not just requested, and the method must match m_homingMethod.
void CEposTestDrive::controlWordWritten(std::uint16_t previous, std::uint16_t current)
{
    const bool risingSetPoint = (previous & BIT_NEW_SETPOINT) == 0 && (current & BIT_NEW_SETPOINT) != 0;
    // The slots hold 32 raw bits; the cast keeps the low byte with its sign, so FFh compares as
    // method -1.
    if (!risingSetPoint || static_cast<signed char>(slot(MODES_DISPLAY, 0)) != MODE_HOMING
        || static_cast<signed char>(slot(HOMING_METHOD, 0)) != m_homingMethod)
        return;
    // The home position itself becomes the position.
    slot(POSITION_ACTUAL, 0) = slot(m_homePositionObject, 0);
    slot(POSITION_DEMAND, 0) = slot(m_homePositionObject, 0);
    std::uint32_t& statusWord = slot(0x6041, 0);
    statusWord |= BIT_MODE_SPECIFIC;
}

// Version 1 gives product code 00102001h, and the 2 makes 2210h sub 1 a 16-bit entry.
CEposV1TestDrive::CEposV1TestDrive(unsigned char nodeId)
    : CEposTestDrive(nodeId, 1, 2)
{
}

// The base constructor has already added the common entries, with version 2 and the 32-bit pulse
// number; the entries here come on top.
CEpos4TestDrive::CEpos4TestDrive(unsigned char nodeId)
    : CEposTestDrive(nodeId)
{
    addConstObjDicEntry(0x30D3, 0, 1, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x30D3, 1, CANOPEN_INTEGER32);
    addConstObjDicEntry(0x3000, 0, 5, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x3000, 5, CANOPEN_UNSIGNED32);
    addConstObjDicEntry(0x210C, 0, 4, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    for (unsigned char sub = 1; sub <= 4; ++sub)
        addPlainEntry(0x210C, sub, CANOPEN_UNSIGNED32);
    addPlainEntry(0x30B0, 0, CANOPEN_INTEGER32);
    setHomingOnCurrentPosition(0x30B0, 37);
    // Analog inputs and outputs.
    addConstObjDicEntry(0x3160, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x3160, 1, CANOPEN_INTEGER16);
    addPlainEntry(0x3160, 2, CANOPEN_INTEGER16);
    addConstObjDicEntry(0x3182, 0, 2, CANOPEN_UNSIGNED8, ENDIAN_CANOPEN, OBJDIC_ACCESS_CONST);
    addPlainEntry(0x3182, 1, CANOPEN_INTEGER32);
    addPlainEntry(0x3182, 2, CANOPEN_INTEGER32);
}

} // namespace ParloTest
