// One unsigned word read and changed bit by bit: COB-IDs, control and status
// words, event flag words. Bit numbers and shifts are taken modulo the width
// of T, so no argument can make a shift undefined.
#pragma once

#include <limits>
#include <type_traits>

namespace Zub {

// Arithmetic on a T narrower than int is done in int, so results are cast back to T; otherwise ~
// would leave bits set above the width.
template <typename T>
class CHasFlags
{
    static_assert(std::is_unsigned<T>::value, "CHasFlags holds an unsigned word");

public:
    CHasFlags(T value = 0) : m_value(value) {}

    operator T() const { return m_value; }

    int getBits(T mask) const { return static_cast<int>(m_value & mask); }
    T partValue(T mask) const { return static_cast<T>(m_value & mask); }
    bool isAnyBitSet(T mask) const { return (m_value & mask) != 0; }
    // An empty mask makes this and allBitsAreCleared() true, but isAnyBitSet() false.
    bool allBitsAreSet(T mask) const { return static_cast<T>(m_value & mask) == mask; }
    bool allBitsAreCleared(T mask) const { return (m_value & mask) == 0; }

    int getBitNo(unsigned char n) const { return (m_value & bit(n)) != 0 ? 1 : 0; }
    bool isBitNoSet(unsigned char n) const { return (m_value & bit(n)) != 0; }
    void setBitNo(unsigned char n, bool on) { setBits(bit(n), on); }
    void clearBitNo(unsigned char n) { m_value = static_cast<T>(m_value & static_cast<T>(~bit(n))); }
    void switchBitNo(unsigned char n) { m_value = static_cast<T>(m_value ^ bit(n)); }

    void setBits(T mask, bool on)
    {
        m_value = on ? static_cast<T>(m_value | mask) : static_cast<T>(m_value & static_cast<T>(~mask));
    }
    void switchBits(T mask) { m_value = static_cast<T>(m_value ^ mask); }

    // The mask applies after the shift, so it is given right-aligned: on 0xA5, mask 0x0F with
    // shift 4 returns 0x0A.
    T getPart(T mask, int shift) const { return static_cast<T>(shiftRight(m_value, shift) & mask); }
    T getPartBits(int count, int shift) const { return static_cast<T>(shiftRight(m_value, shift) & lowMask(count)); }
    void setPart(T value, T mask, int shift)
    {
        // Bits of value outside mask are dropped. Setting 3 with mask 0x0F and shift 4 in 0xA5
        // places 0x30, clears the field to leave 0x05, and gives 0x35.
        const T placed = shiftLeft(static_cast<T>(value & mask), shift);
        m_value = static_cast<T>(placed | (m_value & static_cast<T>(~shiftLeft(mask, shift))));
    }
    void setPartBits(T value, int count, int shift) { setPart(value, lowMask(count), shift); }

    bool hasAnyBitChanged(T mask, const CHasFlags& old) const { return (m_value & mask) != (old.m_value & mask); }
    bool hasAllBitsChanged(T mask, const CHasFlags& old) const
    {
        // XOR leaves a 1 where the two words differ, so every mask bit must have flipped.
        return static_cast<T>((m_value ^ old.m_value) & mask) == mask;
    }
    bool hasBitNoChanged(unsigned char n, const CHasFlags& old) const
    {
        return ((m_value ^ old.m_value) & bit(n)) != 0;
    }
    bool hasAllBitsSwitchedOn(T mask, const CHasFlags& old) const
    {
        // Flipped and now 1 means each mask bit was 0 in old.
        return hasAllBitsChanged(mask, old) && allBitsAreSet(mask);
    }
    bool hasAllBitsSwitchedOff(T mask, const CHasFlags& old) const
    {
        return hasAllBitsChanged(mask, old) && allBitsAreCleared(mask);
    }

private:
    static constexpr unsigned kWidth = std::numeric_limits<T>::digits;

    // The second modulo brings negative numbers into range: for a 16-bit T, -1 gives 15 and 16
    // gives 0. With long long, kWidth converts to a signed type and n keeps its sign.
    static unsigned wrap(long long n) { return static_cast<unsigned>(((n % kWidth) + kWidth) % kWidth); }
    static T bit(unsigned char n) { return static_cast<T>(T(1) << wrap(n)); }
    static T shiftLeft(T value, int shift) { return static_cast<T>(value << wrap(shift)); }
    static T shiftRight(T value, int shift) { return static_cast<T>(value >> wrap(shift)); }
    // 2^count - 1 within T; a count of the full width (or its multiples
    // beyond 0) gives all bits, a count of 0 none.
    static T lowMask(int count)
    {
        if (count <= 0)
            return 0;
        // Caught before the shift, which would be undefined for a 32-bit T and a count of 32. A
        // count of 3 goes on to 8 - 1 = 7.
        if (static_cast<unsigned>(count) >= kWidth)
            return std::numeric_limits<T>::max();
        return static_cast<T>((T(1) << count) - 1);
    }

    T m_value;
};

} // namespace Zub
