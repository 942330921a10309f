// What the maxon EPOS and EPOS4 positioning controllers share as CiA 402
// drives: the actual velocity read from whichever velocity object the node's
// TxPDOs carry, profile position moves with an optional simplified set-point
// handshake, homing through the vendor's home-position object, the home
// reference bit of the status word, the product version, and the node id
// and bit rate the drive keeps (2000h, 2001h).
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/profiles/ds402/DriveDevice.h"

namespace Zub {
namespace Epos {

class CEposDriveBasePrivate;
class CEposHomingMode;

class PARLO_EXPORT CEposDriveBase : public DS402::CDriveDevice
{
public:
    // What readActualVelocity reads.
    enum eActualVelocitySource : unsigned int {
        VELOCITY_SOURCE_STANDARD = 0,  // the actual mode's object (606Ch)
        VELOCITY_SOURCE_AVERAGED = 1,  // the generation's averaged velocity
        VELOCITY_SOURCE_DEMAND = 2,    // the velocity demand value (606Bh)
    };

    explicit CEposDriveBase(CRemoteDevice* node);
    ~CEposDriveBase() override;

    // The drive device's set-up, then the velocity source from the image:
    // 606Bh mapped gives the demand value, else 606Ch the standard object.
    int initCommParam() override;

protected:
    // 1 gives the EPOS profile position mode, 6 the EPOS homing mode.
    DS402::COperationMode* createOperationMode(signed char modeId) override;

public:
    // Null when the drive has no homing mode.
    CEposHomingMode* homingMode() const;

    // Profile position moves then return right after the control word that
    // starts them, without waiting for the drive's acknowledge.
    void enableSimplifiedHandshake(bool enable);
    bool isSimplifiedHandshakeEnabled() const;
    eActualVelocitySource actualVelocitySource() const;

    int readVelocityDemandValue(int& velocity);
    // Status bit 15, read by SDO: 1 or 0, or a negative code.
    long readIsPositionReferencedToHome();
    // Bits 20-23 of the product code (1018h sub 2), or a negative code.
    int readEposVersion();
    int readNodeId(unsigned char& nodeId);
    int writeNodeId(unsigned char nodeId);
    // -201 with nothing written for a rate the drive has no code for.
    int writeCANBitrate(eBaudRate rate);

    // The drive's code of a bit rate: 0 (1000 kbit/s) to 7 (20 kbit/s), 9
    // for automatic detection; 9 and ok false for a rate without a code.
    static unsigned char toEposCANBitRate(eBaudRate rate, bool* ok);

protected:
    CEposDriveBase(std::unique_ptr<CEposDriveBasePrivate> d, CRemoteDevice* node);
    CEposDriveBasePrivate* d_func();
    const CEposDriveBasePrivate* d_func() const;

    // The averaged velocity object of the generation becomes the source when
    // the image holds it as input.
    void selectAveragedVelocityIfMapped(unsigned short index, unsigned char subIndex);
    // By the source: the averaged object (index, sub-index), 606Bh or the
    // drive device's reading.
    int readVelocityFromSource(int& velocity, unsigned short averagedIndex, unsigned char averagedSubIndex);
    // 32 bits of the custom persistent memory object, index 0 to 3; -513
    // above.
    int readCustomMemory(unsigned short memoryObject, unsigned char index, unsigned int& value);
};

} // namespace Epos
} // namespace Zub
