// The buffers and out-pointers that a caller hands to a C API function: the
// checks made before anything happens, and the one copy rule of every text
// out-parameter.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

namespace Orx {
namespace CApi {

// 0 when a buffer of size bytes can be written: any buffer with a size of 0
// or more, or none with size 0. Otherwise -22, with the last-error string
// "Invalid buffer size parameter" (negative size) or "Invalid buffer
// parameter" (no buffer for a size above 0).
long checkBuffer(const void* buffer, long long size) noexcept;

// 0 when no pointer is null, otherwise -22 with the last-error string
// "Invalid null pointer parameter".
long checkPointers(std::initializer_list<const void*> pointers) noexcept;

// strncpy with the buffer size as count: at most size bytes are written; a
// shorter text is followed by zero bytes up to size, a longer one is cut
// without a terminating zero. Callers check the buffer first.
void copyText(const std::string& text, char* buffer, std::size_t size) noexcept;

} // namespace CApi
} // namespace Orx
