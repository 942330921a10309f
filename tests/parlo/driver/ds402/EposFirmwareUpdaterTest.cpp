// The EPOS firmware updater against the twin's download target: image size
// and argument checks, "prgo" first, the four sectors byte for byte, the
// progress reported, and a refused sector that ends the update.
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/EposFirmwareUpdater.h"
#include "parlo/sdo/SDOClient.h"
#include "tests/parlo/DiagCapture.h"
#include "tests/parlo/profiles/ds402/DriveBench.h"
#include "tests/support/parlo/EposTestDrive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

using namespace Zub;
using Zub::Epos::CEposDrive;
using Zub::Epos::CEposFirmwareUpdater;
using ParloTest::CEposTestDrive;

namespace {

// The sum of the four sectors below: 2048 + 8192 + 49152 + 8192 = 67584. The two constants have to
// be changed together, since sectorOf cuts the image by the sector sizes and the tests build it by
// this total.
constexpr unsigned int IMAGE_SIZE = 67584;
// Indexed by sector number. The running sum gives where each sector starts in the image: 0, 2048,
// 10240 and 59392.
const unsigned int SECTOR_SIZES[] = {2048, 8192, 49152, 8192};

struct CProgress
{
    CEposDrive* drive;
    unsigned char sector;
    unsigned int total;
    unsigned int transferred;
};

class CProgressRecorder : public Epos::IEposFirmwareUpdateListener
{
public:
    void notifyFirmwareUpdateProgress(CEposDrive* drive, unsigned char sector, unsigned int total,
                                      unsigned int transferred) override
    {
        calls.push_back({drive, sector, total, transferred});
    }
    // Called on the updating thread only.
    std::vector<CProgress> calls;
};

std::vector<std::uint8_t> makeImage(unsigned int size)
{
    std::vector<std::uint8_t> image(size);
    // i * 7 alone would repeat every 256 bytes, and the sector sizes are all multiples of 256, so
    // each sector would begin with the same bytes. The term i / 251 shifts the pattern: image[0]
    // is 0, image[2048] is 8 and image[10240] is 40, so a sector sent from the wrong offset shows
    // up.
    for (unsigned int i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
    return image;
}

// An EPOS drive on a pre-operational twin, nothing else set up.
class EposFirmwareUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bench.started);
        drive = &bench.addDrive();
    }

    // The sector's bytes of the image, as they should reach sub n + 2.
    std::vector<std::uint8_t> sectorOf(const std::vector<std::uint8_t>& image, unsigned int sector)
    {
        // Sums the sizes of the sectors before the wanted one. For sector 2 that is 2048 + 8192 =
        // 10240, so the copy runs from 10240 up to 59392. The index must be below 4 and the image
        // of full size, as neither is checked.
        unsigned int start = 0;
        for (unsigned int i = 0; i < sector; ++i)
            start += SECTOR_SIZES[i];
        return std::vector<std::uint8_t>(image.begin() + start, image.begin() + start + SECTOR_SIZES[sector]);
    }

    ParloTest::CDriveBench<CEposDrive, CEposTestDrive> bench;
    // Bound to the bench's own twin, so it must stay declared after the bench: members are
    // initialised in the order of their declaration.
    CEposTestDrive& twin = bench.twin();
    CEposDrive* drive = nullptr;
};

} // namespace

TEST_F(EposFirmwareUpdaterTest, AnImageOfAnotherSizeSendsNothing)
{
    // One byte short, the smallest difference there can be. The constructor reports it but still
    // yields an object, so updateFirmware has to refuse the image again by itself.
    const std::vector<std::uint8_t> image = makeImage(IMAGE_SIZE - 1);
    ParloTest::CDiagCapture diag;
    CEposFirmwareUpdater updater(image.data(), static_cast<unsigned int>(image.size()));
    EXPECT_EQ(diag.count("Assertion failed: FIMRWARE_SIZE == m_FirmwareDataSize"), 1);
    // Drops the frames of the set-up, so that an empty list below speaks for the update alone.
    bench.network.sent().clear();
    CProgressRecorder progress;
    EXPECT_EQ(updater.updateFirmware(drive, &progress), -513);
    EXPECT_EQ(diag.count("FWU ERR: FIMRWARE_SIZE != DataSize"), 1);
    EXPECT_TRUE(bench.network.sent().frames().empty());
    EXPECT_TRUE(progress.calls.empty());
}

TEST_F(EposFirmwareUpdaterTest, WithoutDriveOrImageNothingIsSent)
{
    const std::vector<std::uint8_t> image = makeImage(IMAGE_SIZE);
    bench.network.sent().clear();
    ParloTest::CDiagCapture diag;
    CEposFirmwareUpdater updater(image.data(), IMAGE_SIZE);
    EXPECT_EQ(updater.updateFirmware(nullptr, nullptr), -22);
    EXPECT_EQ(diag.count("Assertion failed: UpdateDrive"), 1);
    // The size is right here and only the pointer is missing, so the error comes from the null
    // image and not from the size check.
    CEposFirmwareUpdater withoutImage(nullptr, IMAGE_SIZE);
    EXPECT_EQ(withoutImage.updateFirmware(drive, nullptr), -22);
    EXPECT_TRUE(bench.network.sent().frames().empty());
    EXPECT_TRUE(twin.firmwareWrites().empty());
}

TEST_F(EposFirmwareUpdaterTest, TheImageLandsSectorBySectorWithItsProgress)
{
    const std::vector<std::uint8_t> image = makeImage(IMAGE_SIZE);
    CEposFirmwareUpdater updater(image.data(), IMAGE_SIZE);
    CProgressRecorder progress;
    EXPECT_EQ(updater.updateFirmware(drive, &progress), 0);

    const std::vector<CEposTestDrive::CFirmwareWrite> writes = twin.firmwareWrites();
    // One write for "prgo" and four for the sectors. Sector n is found at writes[n + 1] and goes
    // to sub-index n + 2, so sector 3 ends at sub 5.
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0].subIndex, 1);
    EXPECT_EQ(writes[0].bytes, (std::vector<std::uint8_t>{'p', 'r', 'g', 'o'})) << "first, no terminating zero";
    for (unsigned int sector = 0; sector < 4; ++sector) {
        EXPECT_EQ(writes[sector + 1].subIndex, sector + 2);
        EXPECT_TRUE(writes[sector + 1].bytes == sectorOf(image, sector)) << "sector " << sector;
    }

    ASSERT_FALSE(progress.calls.empty());
    std::vector<unsigned int> sectorOne;
    // Starting at 0 and comparing strictly, the loop fails on a repeated count, on a call before
    // any byte has gone out, and on a count that starts again at a new sector.
    unsigned int previous = 0;
    for (const CProgress& call : progress.calls) {
        EXPECT_EQ(call.drive, drive);
        EXPECT_EQ(call.total, IMAGE_SIZE);
        EXPECT_GT(call.transferred, previous) << "counted from the image's start";
        previous = call.transferred;
        if (call.sector == 1)
            sectorOne.push_back(call.transferred);
    }
    ASSERT_FALSE(sectorOne.empty());
    // Sector 1 begins after the 2048 bytes of sector 0, so its first report must already be above
    // that, and its last is 2048 + 8192 = 10240.
    EXPECT_GT(sectorOne.front(), 2048u);
    EXPECT_EQ(sectorOne.back(), 10240u);
    EXPECT_EQ(progress.calls.back().sector, 3);
    EXPECT_EQ(progress.calls.back().transferred, IMAGE_SIZE);
}

TEST_F(EposFirmwareUpdaterTest, ARefusedSectorEndsTheUpdateAndTheNextRunStartsAgain)
{
    twin.setFirmwareSectorRefused(true);
    const std::vector<std::uint8_t> image = makeImage(IMAGE_SIZE);
    CEposFirmwareUpdater updater(image.data(), IMAGE_SIZE);
    ParloTest::CDiagCapture diag;
    // Both runs without a listener.
    EXPECT_EQ(updater.updateFirmware(drive, nullptr), -convAbortToErrCode(0x08000020u));
    EXPECT_EQ(diag.countContaining("Return code "), 1) << "reported once";
    std::vector<CEposTestDrive::CFirmwareWrite> writes = twin.firmwareWrites();
    ASSERT_EQ(writes.size(), 3u) << "prgo and sectors 0 and 1; sector 3 never sent";
    EXPECT_EQ(writes[1].subIndex, 2);
    EXPECT_EQ(writes[2].subIndex, 3);
    // The refused sector is in the twin's list with all its bytes, so the list shows what was sent
    // and not what was accepted.
    EXPECT_TRUE(writes[2].bytes == sectorOf(image, 1));

    twin.setFirmwareSectorRefused(false);
    EXPECT_EQ(updater.updateFirmware(drive, nullptr), 0);
    writes = twin.firmwareWrites();
    // The twin's list was not cleared between the runs: 3 writes of the failed run and 5 of the
    // complete one. The second run therefore starts at index 3, and its sectors at index 4.
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[3].subIndex, 1) << "from \"prgo\" and sector 0 again";
    for (unsigned int sector = 0; sector < 4; ++sector) {
        EXPECT_EQ(writes[sector + 4].subIndex, sector + 2);
        EXPECT_TRUE(writes[sector + 4].bytes == sectorOf(image, sector)) << "sector " << sector;
    }
}
