// The fuzz targets of the SDK's own layer. Each returns false when an
// invariant broke; the libFuzzer entries trap on it, and the corpus replay of
// the unit tests reports it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OrxFuzz {

// Configuration XML into the nesting check and the XML reader behind it.
bool configurationXml(const std::uint8_t* data, std::size_t size);

} // namespace OrxFuzz
