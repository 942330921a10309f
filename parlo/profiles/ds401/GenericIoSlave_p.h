// Private part of the CiA 401 slave: one value array per object; element i is
// sub-index i + 1, and the dictionary entries point into the arrays, which
// therefore never change size after their group is created. Values are
// guarded by the dictionary's data mutex.
#pragma once

#include "parlo/slave/SlaveDevice_p.h"

#include <cstdint>
#include <vector>

namespace Zub {
namespace DS401 {

class PARLO_EXPORT CGenericIoSlavePrivate : public CSlaveDevicePrivate
{
public:
    std::vector<std::int8_t> analogOutputs8 = std::vector<std::int8_t>(1);      // 6410h
    std::vector<std::int16_t> analogOutputs16 = std::vector<std::int16_t>(1);   // 6411h
    std::vector<std::int32_t> analogOutputs32 = std::vector<std::int32_t>(1);   // 6412h
    std::vector<float> analogOutputsFloat = std::vector<float>(1);              // 6413h
    std::vector<std::uint8_t> digitalInputs8 = std::vector<std::uint8_t>(1);    // 6000h
    std::vector<std::uint16_t> digitalInputs16 = std::vector<std::uint16_t>(1); // 6100h
    std::vector<std::uint32_t> digitalInputs32 = std::vector<std::uint32_t>(1); // 6120h
    std::vector<std::int8_t> analogInputs8 = std::vector<std::int8_t>(1);       // 6400h
    std::vector<std::int16_t> analogInputs16 = std::vector<std::int16_t>(1);    // 6401h
    std::vector<std::int32_t> analogInputs32 = std::vector<std::int32_t>(1);    // 6402h
    std::vector<float> analogInputsFloat = std::vector<float>(1);               // 6403h
    std::vector<std::uint8_t> digitalOutputs8 = std::vector<std::uint8_t>(1);   // 6200h
    std::vector<std::uint16_t> digitalOutputs16 = std::vector<std::uint16_t>(1); // 6300h
    std::vector<std::uint32_t> digitalOutputs32 = std::vector<std::uint32_t>(1); // 6320h
};

} // namespace DS401
} // namespace Zub
