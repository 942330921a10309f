/*
 * Checks caller memory before use and copies text into it; a failed check sets the last-error
 * string through rejectArgument and returns its result.
 */
#include "orlix/c_api/support/CallerBuffers.h"

#include "orlix/c_api/support/LastError.h"

#include <cstring>

namespace Orx {
namespace CApi {

long checkBuffer(const void* buffer, long long size) noexcept
{
    if (size < 0)
        return rejectArgument("Invalid buffer size parameter");
    if (buffer == nullptr && size > 0)
        return rejectArgument("Invalid buffer parameter");
    return 0;
}

long checkPointers(std::initializer_list<const void*> pointers) noexcept
{
    for (const void* pointer : pointers) {
        if (pointer == nullptr)
            return rejectArgument("Invalid null pointer parameter");
    }
    return 0;
}

void copyText(const std::string& text, char* buffer, std::size_t size) noexcept
{
    // With size 0 the buffer may be null, which strncpy must not be given.
    if (size > 0)
        std::strncpy(buffer, text.c_str(), size);
}

} // namespace CApi
} // namespace Orx
