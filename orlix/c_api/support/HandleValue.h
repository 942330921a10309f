// The value of a handle that the C APIs hand out: the address of an object
// part in the low 48 bits (all that user addresses use on the platforms
// served), and above it the generation of the environment the object belongs
// to (CEnvironment::generation, 15 bits, so handles stay positive). An
// object of a later opening may lie at the address of one that was closed;
// the generation tells their handles apart. 0 stays the null handle.
#pragma once

#include <cstdint>

namespace Orx {
namespace CApi {

// The handle of part, made for the environment that is current; 0 for null.
// Throws std::logic_error for an address beyond 48 bits.
long long handleOfAddress(const void* part);

template <class T> long long handleOf(T* part)
{
    return handleOfAddress(static_cast<const void*>(part));
}

// The address that handle names, when it was made for the current
// environment; null for 0, a negative value and a handle of another
// generation. Whether an object lives at the address is for the caller to
// check.
const void* addressOfHandle(long long handle);

} // namespace CApi
} // namespace Orx
