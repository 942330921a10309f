// Where a C API function reports from: its source file (named relative to
// the repository), the line and the function's full signature. Taken in the
// exported function itself, outside any lambda, so that the records name it.
#pragma once

namespace Orx {
namespace CApi {

struct CSourceLocation
{
    const char* file;
    int line;
    const char* function;
};

} // namespace CApi
} // namespace Orx

#define ORX_CAPI_HERE (::Orx::CApi::CSourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__})
