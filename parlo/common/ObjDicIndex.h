// Key of an object-dictionary entry: index in the upper 16 bits, sub-index in
// bits 0-7; keys order by that value.
#pragma once

namespace Zub {

class CObjDicIndex
{
public:
    CObjDicIndex() = default;
    CObjDicIndex(unsigned short index, unsigned char subIndex)
        : m_value((static_cast<unsigned int>(index) << 16) | subIndex)
    {
    }
    // A key from its packed value; bits 8-15 are not part of a key.
    static CObjDicIndex fromValue(unsigned int value)
    {
        CObjDicIndex key;
        key.m_value = value & 0xFFFF00FFu;
        return key;
    }

    unsigned short index() const { return static_cast<unsigned short>(m_value >> 16); }
    unsigned char subIndex() const { return static_cast<unsigned char>(m_value & 0xFFu); }
    unsigned int value() const { return m_value; }

    bool operator==(const CObjDicIndex& o) const { return m_value == o.m_value; }
    bool operator!=(const CObjDicIndex& o) const { return m_value != o.m_value; }
    bool operator<(const CObjDicIndex& o) const { return m_value < o.m_value; }
    bool operator<=(const CObjDicIndex& o) const { return m_value <= o.m_value; }
    bool operator>(const CObjDicIndex& o) const { return m_value > o.m_value; }
    bool operator>=(const CObjDicIndex& o) const { return m_value >= o.m_value; }

private:
    unsigned int m_value = 0;
};

} // namespace Zub
