// What a quick stop of an enabled drive must leave behind on the CiA 402
// twin, for the drive profile and the vendor drives alike: whatever the
// quick stop option code (605Ah), the drive is back in operation enabled
// with the halt bit set, and the call returns 0.
#pragma once

#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds402/OperationMode.h"
#include "tests/support/WaitFor.h"
#include "tests/support/parlo/Ds402TestDrive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ParloTest {

// Long enough for the control word 010Fh to reach the drive while it still
// ramps down in quick stop active.
constexpr std::chrono::milliseconds QUICK_STOP_RAMP(300);

// Option codes 5 to 8 keep the drive in quick stop active, and 010Fh takes
// it back to operation enabled. With the others it goes on to switch on
// disabled by itself, and the enable sequence brings it back. Every enable
// operation carries the halt bit, so the drive comes back standing.
inline std::vector<std::uint16_t> quickStopControlWords(std::int16_t optionCode)
{
    if (optionCode >= 5 && optionCode <= 8)
        return {0x0002, 0x010F};
    return {0x0002, 0x010F, 0x0006, 0x0007, 0x010F};
}

// The twin in operation enabled with that option code, the drive's status
// word showing it, and the twin's journal cleared.
inline bool prepareQuickStop(CDs402TestDrive& twin, Zub::DS402::CDriveDevice& drive, std::int16_t optionCode)
{
    twin.setValue<std::int16_t>(0x605A, 0, optionCode);
    twin.setQuickStopRamp(QUICK_STOP_RAMP);
    twin.setState(CDs402TestDrive::OPERATION_ENABLED);
    const bool seen = OrxTest::waitFor([&] {
        Zub::DS402::CStatusWord statusWord;
        return drive.readStatusWord(statusWord, Zub::TRANSFER_MODE_PROCESS_IMAGE) == 0
            && statusWord.data() == twin.statusWord();
    });
    twin.clearJournal();
    return seen;
}

// The control words the twin took, once there are count of them: those sent
// by PDO arrive after the call that sent them.
inline std::vector<std::uint16_t> controlWordsTaken(const CDs402TestDrive& twin, std::size_t count)
{
    OrxTest::waitFor([&] { return twin.controlWords().size() >= count; });
    return twin.controlWords();
}

inline void expectQuickStopEndsInOperationEnabled(CDs402TestDrive& twin, Zub::DS402::COperationMode& mode,
                                                  std::int16_t optionCode)
{
    SCOPED_TRACE("quick stop option code " + std::to_string(optionCode));
    ASSERT_TRUE(prepareQuickStop(twin, *mode.drive(), optionCode));
    EXPECT_EQ(mode.stopQuickly(), 0);
    const std::vector<std::uint16_t> expected = quickStopControlWords(optionCode);
    EXPECT_EQ(controlWordsTaken(twin, expected.size()), expected);
    EXPECT_EQ(twin.statusWord() & 0x6F, CDs402TestDrive::OPERATION_ENABLED);
    bool enabled = false;
    EXPECT_EQ(mode.drive()->readEnabledState(enabled), 0);
    EXPECT_TRUE(enabled) << "the status word the drive reads shows it too";
}

} // namespace ParloTest
