// The CiA 301 SDO abort codes that a local node's server and its entry
// owners answer with.
#pragma once

#include <cstdint>

namespace Zub {

// Names the 32-bit codes by which a failed access reports its reason; they have the width of the
// abortCode field in CSdoTransferData. None of them is 0, so none can be mistaken for
// SDO_TRANSFER_COMPLETED. The client at the other end decodes the number itself, so a value here
// cannot be changed freely.
constexpr std::uint32_t SDO_ABORT_TOGGLE_BIT = 0x05030000u;
constexpr std::uint32_t SDO_ABORT_TIMEOUT = 0x05040000u;
constexpr std::uint32_t SDO_ABORT_INVALID_COMMAND = 0x05040001u;
constexpr std::uint32_t SDO_ABORT_CRC_ERROR = 0x05040004u;
constexpr std::uint32_t SDO_ABORT_OUT_OF_MEMORY = 0x05040005u;
constexpr std::uint32_t SDO_ABORT_UNSUPPORTED_ACCESS = 0x06010000u;
constexpr std::uint32_t SDO_ABORT_WRITE_ONLY = 0x06010001u;
constexpr std::uint32_t SDO_ABORT_READ_ONLY = 0x06010002u;
constexpr std::uint32_t SDO_ABORT_NO_OBJECT = 0x06020000u;
constexpr std::uint32_t SDO_ABORT_NO_SUB_INDEX = 0x06090011u;
constexpr std::uint32_t SDO_ABORT_VALUE_RANGE = 0x06090030u;
constexpr std::uint32_t SDO_ABORT_LENGTH_TOO_HIGH = 0x06070012u;
constexpr std::uint32_t SDO_ABORT_LENGTH_TOO_LOW = 0x06070013u;
constexpr std::uint32_t SDO_ABORT_GENERAL = 0x08000000u;
constexpr std::uint32_t SDO_ABORT_CANNOT_STORE = 0x08000020u;
constexpr std::uint32_t SDO_ABORT_NO_DATA = 0x08000024u;

} // namespace Zub
