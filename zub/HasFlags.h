// A flag word: one unsigned value of T with bit operations, copied and
// assigned as a plain value. Used for control, status and event words.
// Bit numbers and shifts are taken modulo the width of T, so no operation
// shifts by the width or more (which C++ leaves undefined).
#pragma once

#include <limits>
#include <type_traits>

namespace Zub {

template <typename T>
class CHasFlags
{
    static_assert(std::is_unsigned<T>::value, "CHasFlags needs an unsigned type");

public:
    static constexpr int Width = std::numeric_limits<T>::digits;

    CHasFlags(T value = 0) : m_value(value) {}

    operator T() const { return m_value; }

    int getBits(T mask) const { return static_cast<int>(m_value & mask); }
    T partValue(T mask) const { return static_cast<T>(m_value & mask); }
    bool isAnyBitSet(T mask) const { return (m_value & mask) != 0; }
    bool allBitsAreSet(T mask) const { return static_cast<T>(m_value & mask) == mask; }
    bool allBitsAreCleared(T mask) const { return (m_value & mask) == 0; }
    int getBitNo(unsigned char n) const { return isBitNoSet(n) ? 1 : 0; }
    bool isBitNoSet(unsigned char n) const { return (m_value & bit(n)) != 0; }

    void setBitNo(unsigned char n, bool on) { setBits(bit(n), on); }
    void clearBitNo(unsigned char n) { setBits(bit(n), false); }
    void switchBitNo(unsigned char n) { switchBits(bit(n)); }
    void setBits(T mask, bool on)
    {
        m_value = on ? static_cast<T>(m_value | mask) : static_cast<T>(m_value & static_cast<T>(~mask));
    }
    void switchBits(T mask) { m_value = static_cast<T>(m_value ^ mask); }

    T getPart(T mask, int shift) const
    {
        return static_cast<T>(static_cast<T>(m_value >> wrap(shift)) & mask);
    }
    T getPartBits(int count, int shift) const { return getPart(lowMask(count), shift); }
    void setPart(T value, T mask, int shift)
    {
        const int s = wrap(shift);
        const T placed = static_cast<T>(mask << s);
        m_value = static_cast<T>(static_cast<T>(static_cast<T>(value & mask) << s)
                                 | static_cast<T>(m_value & static_cast<T>(~placed)));
    }
    void setPartBits(T value, int count, int shift) { setPart(value, lowMask(count), shift); }

    // This word is the new state, old the previous one.
    bool hasAnyBitChanged(T mask, const CHasFlags& old) const
    {
        return (m_value & mask) != (old.m_value & mask);
    }
    bool hasAllBitsChanged(T mask, const CHasFlags& old) const
    {
        return static_cast<T>((m_value ^ old.m_value) & mask) == mask;
    }
    bool hasBitNoChanged(unsigned char n, const CHasFlags& old) const
    {
        return hasAnyBitChanged(bit(n), old);
    }
    bool hasAllBitsSwitchedOn(T mask, const CHasFlags& old) const
    {
        return hasAllBitsChanged(mask, old) && allBitsAreSet(mask);
    }
    bool hasAllBitsSwitchedOff(T mask, const CHasFlags& old) const
    {
        return hasAllBitsChanged(mask, old) && allBitsAreCleared(mask);
    }

private:
    static int wrap(int n) { return ((n % Width) + Width) % Width; }
    static T bit(unsigned char n) { return static_cast<T>(T(1) << wrap(n)); }
    // 2^count - 1; all ones from the width on, none for a negative count.
    static T lowMask(int count)
    {
        if (count <= 0)
            return 0;
        if (count >= Width)
            return std::numeric_limits<T>::max();
        return static_cast<T>((T(1) << count) - 1u);
    }

    T m_value;
};

} // namespace Zub
