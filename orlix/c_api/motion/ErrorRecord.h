// ERROR records of the motion-control C API that are no failure of a called
// operation (those the call frame writes): they carry the exported
// function's location as the frame's records do.
#pragma once

#include "orlix/c_api/support/SourceLocation.h"

#include <string>

namespace Orx {
namespace MotionApi {

// Writes text at ERROR on "CApiLogger". A record that cannot be written is
// lost; the caller's result stays what it is.
void writeErrorRecord(const CApi::CSourceLocation& where, const std::string& text) noexcept;

} // namespace MotionApi
} // namespace Orx
