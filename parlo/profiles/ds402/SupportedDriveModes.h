// The operation modes a CiA 402 drive reports in 6502h: bit (id - 1) for
// each supported mode id.
#pragma once

namespace Zub {
namespace DS402 {

class CSupportedDriveModes
{
public:
    explicit CSupportedDriveModes(unsigned int value = 0) : m_value(value) {}

    bool isModeSupported(int modeId) const
    {
        return modeId >= 1 && modeId <= 32 && (m_value & (1u << (modeId - 1))) != 0;
    }
    unsigned int data() const { return m_value; }

private:
    unsigned int m_value;
};

} // namespace DS402
} // namespace Zub
