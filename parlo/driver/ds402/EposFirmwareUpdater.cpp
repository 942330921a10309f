/*
 * Sends a firmware image to an EPOS drive, sector by sector. updateFirmware checks its input,
 * stores drive and listener in the private part, takes the access guard, sends the start command
 * and then runs the sector loop. Each sector is the slice of the image that begins at sectorStart,
 * and the transfer reports back through notifyTransferStatus, which turns sector progress into
 * image progress. These steps share the private part's fields, so their order matters and two runs
 * must not overlap.
 */
#include "parlo/driver/ds402/EposFirmwareUpdater.h"

#include "parlo/common/StackDiag.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "zub/ErrorCodes.h"

namespace Zub {
namespace Epos {

namespace {
constexpr unsigned short OBJ_PROGRAM_DOWNLOAD = 0x2FFF;
constexpr unsigned char SUB_PROGRAM_CONTROL = 1;
constexpr unsigned char SUB_FIRST_SECTOR = 2;
// Switches the drive into program download.
constexpr unsigned char START_COMMAND[4] = {'p', 'r', 'g', 'o'};
// The sectors begin at image offsets 0, 2048, 10240 and 59392 and end at 67584, which is 10800h.
// Each size must also fit the 16-bit length that uploadSector passes.
constexpr unsigned int SECTOR_SIZES[CEposFirmwareUpdater::SECTOR_COUNT] = {2048, 8192, 49152, 8192};
static_assert(SECTOR_SIZES[0] + SECTOR_SIZES[1] + SECTOR_SIZES[2] + SECTOR_SIZES[3]
                  == CEposFirmwareUpdater::FIMRWARE_SIZE,
              "the sectors fill the image");
} // namespace

class CEposFirmwareUpdaterPrivate
{
public:
    CEposFirmwareUpdaterPrivate(const unsigned char* image, unsigned int size)
        : firmwareData(image)
        , firmwareDataSize(size)
    {
    }

    const unsigned char* const firmwareData;
    const unsigned int firmwareDataSize;
    // Those of the running update; its transfers call back in its thread.
    IEposFirmwareUpdateListener* listener = nullptr;
    CEposDrive* drive = nullptr;
    unsigned int sectorStart = 0;
    unsigned char currentSector = 0;
};

CEposFirmwareUpdater::CEposFirmwareUpdater(const unsigned char* image, unsigned int size)
    : d(std::make_unique<CEposFirmwareUpdaterPrivate>(image, size))
{
    // A wrong size is noted here but doesn't stop construction; updateFirmware is what refuses it.
    PARLO_CHECK(FIMRWARE_SIZE == size, "FIMRWARE_SIZE == m_FirmwareDataSize");
}

CEposFirmwareUpdater::~CEposFirmwareUpdater() = default;

unsigned int CEposFirmwareUpdater::firmwareSectorSize(unsigned char sector)
{
    if (!PARLO_CHECK(sector < SECTOR_COUNT, "Sector < 4"))
        return 0;
    return SECTOR_SIZES[sector];
}

int CEposFirmwareUpdater::updateFirmware(CEposDrive* drive, IEposFirmwareUpdateListener* listener)
{
    // A missing image is caught before the size test, so it gives -22 whatever size was passed.
    if (!PARLO_CHECK(drive != nullptr, "UpdateDrive") || d->firmwareData == nullptr)
        return -ZUB_ERR_EINVAL;
    if (d->firmwareDataSize != FIMRWARE_SIZE) {
        PARLO_LOG(StackDiag::LEVEL_TRACE, "%s", "FWU ERR: FIMRWARE_SIZE != DataSize");
        return -ZUB_ERR_PARAM_RANGE;
    }
    // Both must be set before the first transfer, as the steps below take the drive from here and
    // the progress callback reads both.
    d->drive = drive;
    d->listener = listener;
    // Held until return, so it covers the start command and all sectors.
    CLogicalDeviceAccessGuard guard(drive);
    const int result = writeUploadStart();
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    return uploadFirmware();
}

int CEposFirmwareUpdater::writeUploadStart()
{
    // The command is a byte sequence, not a number, hence the endian-insensitive transfer that
    // keeps its order.
    return d->drive->writeObjDicEntry(START_COMMAND, sizeof START_COMMAND, OBJ_PROGRAM_DOWNLOAD, SUB_PROGRAM_CONTROL,
                                      ENDIAN_INSENSITIVE);
}

int CEposFirmwareUpdater::uploadFirmware()
{
    // Without this reset, a second run would begin where the last one stopped.
    d->sectorStart = 0;
    for (unsigned char sector = 0; sector < SECTOR_COUNT; ++sector) {
        // Set before the transfer because the progress callback reports it.
        d->currentSector = sector;
        // A failed sector is reported there; the later ones are not sent.
        const int result = uploadSector(sector);
        if (result < 0)
            return result;
    }
    return 0;
}

int CEposFirmwareUpdater::uploadSector(unsigned char sector)
{
    CRemoteDevice* node = d->drive->CANopenNode();
    if (node == nullptr)
        return -ZUB_ERR_EINVAL;
    const unsigned int size = firmwareSectorSize(sector);
    // For sector 2 this sends 49152 bytes from offset 10240 to sub-index 4. Passing this object as
    // listener brings the progress calls.
    const int result = node->writeObjDicEntry(d->firmwareData + d->sectorStart, static_cast<unsigned short>(size),
                                              OBJ_PROGRAM_DOWNLOAD, static_cast<unsigned char>(SUB_FIRST_SECTOR + sector),
                                              false, this);
    if (result < 0)
        return PARLO_REPORT_ERROR("Return code ", result);
    // Advanced after the transfer, since the callback adds the sector's own bytes to it; moving it
    // earlier would count them twice.
    d->sectorStart += size;
    return result;
}

void CEposFirmwareUpdater::notifyTransferStatus(unsigned int, unsigned int done)
{
    // With 100 bytes of sector 1 done, the listener gets 2048 + 100 = 2148. The total handed in is
    // ignored in favour of the image size.
    if (d->listener != nullptr)
        d->listener->notifyFirmwareUpdateProgress(d->drive, d->currentSector, FIMRWARE_SIZE, d->sectorStart + done);
}

} // namespace Epos
} // namespace Zub
