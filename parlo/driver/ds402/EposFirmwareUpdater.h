// Loads a new firmware image into an EPOS drive over CANopen: "prgo" to
// 2FFFh sub 1 switches the drive to program download, then the image goes
// in four sectors of fixed sizes to 2FFFh sub 2 to 5 by segmented SDO
// downloads, with the progress reported to an optional listener. The whole
// update holds the drive's device-access lock; nothing is retried or read
// back, and a failed sector leaves the drive with the sectors sent before.
#pragma once

#include "parlo/sdo/SDOClient.h"

#include <memory>

namespace Zub {
namespace Epos {

class CEposDrive;
class CEposFirmwareUpdaterPrivate;

// Implemented by the caller; called on the thread that runs the update.
class PARLO_EXPORT IEposFirmwareUpdateListener
{
public:
    // transferred counts the image bytes sent so far, from the image's start.
    virtual void notifyFirmwareUpdateProgress(CEposDrive* drive, unsigned char sector, unsigned int total,
                                              unsigned int transferred) = 0;

protected:
    ~IEposFirmwareUpdateListener() = default;
};

class PARLO_EXPORT CEposFirmwareUpdater : public ISdoTransferStatusListener
{
public:
    // The one image size the drive takes.
    static constexpr unsigned int FIMRWARE_SIZE = 0x10800;
    static constexpr unsigned char SECTOR_COUNT = 4;

    // The image is not copied: it must stay valid while an update runs.
    CEposFirmwareUpdater(const unsigned char* image, unsigned int size);
    ~CEposFirmwareUpdater();
    CEposFirmwareUpdater(const CEposFirmwareUpdater&) = delete;
    CEposFirmwareUpdater& operator=(const CEposFirmwareUpdater&) = delete;

    // -22 without a drive or an image, -513 for an image of another size,
    // each with nothing sent; else 0 or the first failing transfer's code.
    // Each run starts at sector 0; one run at a time per updater.
    int updateFirmware(CEposDrive* drive, IEposFirmwareUpdateListener* listener);

    static unsigned int firmwareSectorSize(unsigned char sector);

    void notifyTransferStatus(unsigned int total, unsigned int done) override;

private:
    int uploadFirmware();
    int uploadSector(unsigned char sector);
    int writeUploadStart();

    std::unique_ptr<CEposFirmwareUpdaterPrivate> d;
};

} // namespace Epos
} // namespace Zub
