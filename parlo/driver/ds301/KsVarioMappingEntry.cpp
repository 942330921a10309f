#include "parlo/driver/ds301/KsVarioMappingEntry.h"

namespace Zub {

namespace {
// Sub-index 1, 16 bits: how the KS Vario names a mapped object.
constexpr unsigned int MAPPING_SUB_AND_LENGTH = 0x0110;
} // namespace

CKsVarioMappingEntry::CKsVarioMappingEntry(unsigned short index, unsigned char startByte, unsigned char dataSize)
    : IMappingEntry(static_cast<unsigned int>(index) << 16 | MAPPING_SUB_AND_LENGTH, startByte)
    , m_dataSize(dataSize)
{
}

} // namespace Zub
