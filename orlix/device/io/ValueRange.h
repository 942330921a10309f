// A closed range held by value: the lower bound, then the upper bound.
#pragma once

namespace Orx {

template <typename T>
class CValueRange
{
public:
    CValueRange(T lower = T(), T upper = T()) : m_lower(lower), m_upper(upper) {}
    T lower() const { return m_lower; }
    T upper() const { return m_upper; }

private:
    T m_lower;
    T m_upper;
};

} // namespace Orx
