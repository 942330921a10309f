/*
 * Forwards each text to the bus library's last-error string; rejectArgument also supplies the
 * result, so callers can return it directly.
 */
#include "orlix/c_api/support/LastError.h"

#include "orlix/c_api/Orlix_Bus_API.h"
#include "zub/ErrorCodes.h"

namespace Orx {
namespace CApi {

void setLastError(const char* text) noexcept
{
    OXB_SetLastErrorString(text);
}

void setLastError(const std::string& text) noexcept
{
    OXB_SetLastErrorString(text.c_str());
}

long rejectArgument(const char* text) noexcept
{
    setLastError(text);
    return -ZUB_ERR_EINVAL;
}

} // namespace CApi
} // namespace Orx
