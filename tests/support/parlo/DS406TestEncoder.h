// A local node in the place of a CiA 406 encoder: device type 00020196h
// (profile 406, encoder type 2), position values 6020h sub 1 and 2 and speed
// 6030h sub 1; transmit PDO 0 carries the position, PDO 1 the second
// position value and the speed.
#pragma once

#include "parlo/slave/SlaveDevice.h"

#include <cstdint>

namespace ParloTest {

class CDS406TestEncoder : public Zub::CSlaveDevice
{
public:
    explicit CDS406TestEncoder(unsigned char nodeId);

private:
    std::int32_t m_positions[2] = {};
    std::int16_t m_speed = 0;
};

} // namespace ParloTest
