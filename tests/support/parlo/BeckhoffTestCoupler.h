// A local node in the place of a Beckhoff BK51xx coupler: two standard 16-bit
// analog inputs (6401h), one 5-byte and one 6-byte special terminal channel
// (2A00h and 2C00h sub 1, 8 bytes each), and emergency messages sent from
// its own bus as the coupler sends its diagnosis.
#pragma once

#include "parlo/slave/SlaveDevice.h"

#include <cstdint>

namespace Zub {
class CEmcyMsg;
}

namespace ParloTest {

class CBeckhoffTestCoupler : public Zub::CSlaveDevice
{
public:
    explicit CBeckhoffTestCoupler(unsigned char nodeId);

    // The message on 80h + node id.
    int sendEmergency(const Zub::CEmcyMsg& msg);

private:
    std::int16_t m_standard[2] = {};
    std::uint64_t m_fiveByte = 0;
    std::uint64_t m_sixByte = 0;
};

} // namespace ParloTest
