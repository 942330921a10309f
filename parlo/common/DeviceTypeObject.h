// The value of a CiA 301 device type (object 1000h): device profile number in
// the low 16 bits, additional information in the high 16 bits.
#pragma once

namespace Zub {

class CDeviceTypeObject
{
public:
    CDeviceTypeObject(unsigned int value = 0) : m_value(value) {}

    unsigned int value() const { return m_value; }
    operator unsigned int() const { return m_value; }
    unsigned short deviceProfileNumber() const { return static_cast<unsigned short>(m_value & 0xFFFFu); }
    unsigned short additionalInformation() const { return static_cast<unsigned short>(m_value >> 16); }

private:
    unsigned int m_value;
};

} // namespace Zub
