// The fuzz targets of the local CANopen node. Each returns false when an
// invariant broke; the libFuzzer entries trap on it, and the corpus replay
// of the unit tests reports it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ParloFuzz {

// Stored parameter images into the restore of a local dictionary.
bool objDicImage(const std::uint8_t* data, std::size_t size);
// SDO request frames into a server holding every entry kind.
bool sdoServer(const std::uint8_t* data, std::size_t size);

} // namespace ParloFuzz
