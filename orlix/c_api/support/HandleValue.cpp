/*
 * Packs an object address and the current environment generation into one positive number and
 * unpacks it again. Both directions take the generation from currentGenerationBits, so a handle
 * stops matching once that value changes.
 */
#include "orlix/c_api/support/HandleValue.h"

#include "orlix/core/Environment.h"

#include <stdexcept>

namespace Orx {
namespace CApi {

namespace {

constexpr unsigned kAddressBits = 48;
constexpr std::uint64_t kAddressMask = (std::uint64_t(1) << kAddressBits) - 1;
constexpr std::uint64_t kGenerationMask = 0x7FFF;

std::uint64_t currentGenerationBits()
{
    return (CEnvironment::generation() & kGenerationMask) << kAddressBits;
}

} // namespace

long long handleOfAddress(const void* part)
{
    if (part == nullptr)
        return 0;
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(part));
    if ((address & ~kAddressMask) != 0)
        throw std::logic_error("An object address does not fit into a handle");
    // Generation 2 and address 0x1000 give 0x0002000000001000. The check above keeps address bits
    // from running into the generation.
    return static_cast<long long>(currentGenerationBits() | address);
}

const void* addressOfHandle(long long handle)
{
    if (handle <= 0)
        return nullptr;
    const auto value = static_cast<std::uint64_t>(handle);
    if ((value & ~kAddressMask) != currentGenerationBits())
        return nullptr;
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value & kAddressMask));
}

} // namespace CApi
} // namespace Orx
