// Stand-in hardware-registration library: the VCI 2 boards of the virtual
// CAN network in the order they were added.
#include "platform/can/vci2/vci2.h"

#include "platform/can/net/VirtualCanNet.h"

#include <cstring>

// Answers board registration queries from the list of VCI 2 interfaces on the virtual network.
// Selection takes its position from the dialog answer set by a test and enumeration takes it from
// the caller; both fill the same record, whose index and type are what VCI2_PrepareBoard searches
// by.
#define XAT_API extern "C" __attribute__((visibility("default")))

namespace {

bool forced(const char* function, int& result)
{
    int64_t value = 0;
    if (!vcanTakeForcedResult(function, &value))
        return false;
    result = static_cast<int>(value);
    return true;
}

// The copy stops one byte short of the field, so after the memset the description always ends in a
// zero.
void fill(XAT_BOARD_CFG* configuration, const vcan_identity& identity)
{
    std::memset(configuration, 0, sizeof *configuration);
    configuration->boardIndex = static_cast<uint16_t>(identity.number);
    configuration->boardType = identity.type;
    std::strncpy(configuration->description, identity.description, sizeof configuration->description - 1);
}

} // namespace

// The record crosses a C interface, so its layout must not drift: 2 + 2 + 4 + 608 bytes make 616.
static_assert(sizeof(XAT_BOARD_CFG) == 616, "the registration record is 616 bytes");

XAT_API int XAT_GetProductVersion(uint32_t* major, uint32_t* minor)
{
    if (major)
        *major = 1;
    if (minor)
        *minor = 1;
    return 0;
}

XAT_API int XAT_CheckProductVersion(const char*, const char*)
{
    int result;
    if (forced("XAT_CheckProductVersion", result))
        return result;
    return 0;
}

XAT_API int XAT_SelectHardware(void*, XAT_BOARD_CFG* configuration)
{
    int result;
    if (forced("XAT_SelectHardware", result))
        return result;
    // A null record counts as a cancelled dialog, as do a negative answer and a position beyond
    // the last board.
    if (configuration == nullptr)
        return 0;
    const int answer = vcanDialogAnswer();
    vcan_identity identity;
    if (answer < 0 || vcanInterfaceAt(VCAN_KIND_VCI2, answer, &identity, nullptr) != VCAN_OK)
        return 0;
    fill(configuration, identity);
    return 1;
}

XAT_API int XAT_InstallHardware(void*)
{
    return 0;
}

XAT_API int XAT_GetConfig(int entry, XAT_BOARD_CFG* configuration)
{
    int result;
    if (forced("XAT_GetConfig", result))
        return result;
    vcan_identity identity;
    // Callers can count entry up from 0 until -1 marks the end of the list.
    if (configuration == nullptr || entry < 0 || vcanInterfaceAt(VCAN_KIND_VCI2, entry, &identity, nullptr) != VCAN_OK)
        return -1;
    fill(configuration, identity);
    return 0;
}
