#include "orlix/common/LinearScaling.h"
#include "orlix/common/PropertyTree.h"

#include <boost/optional.hpp>

#include <algorithm>
#include <cmath>
#include <locale>

namespace Orx {

namespace {

// A number is present when its path exists and its whole text (blanks around
// it allowed) reads as a decimal number.
boost::optional<double> readNumber(const boost::property_tree::ptree& tree, const char* path)
{
    using Translator = boost::property_tree::stream_translator<char, std::char_traits<char>,
                                                               std::allocator<char>, double>;
    return tree.get_optional<double>(path, Translator(std::locale::classic()));
}

bool isClose(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

} // namespace

CLinearScaling::CLinearScaling(double factor, double offset) : m_factor(factor), m_offset(offset) {}

CLinearScaling::CLinearScaling(const CPoint& p1, const CPoint& p2) : m_factor(1.0), m_offset(0.0)
{
    setupFromTwoPoints(p1, p2);
}

CLinearScaling::CLinearScaling(const CLinearScaling& other)
    : IScalingInterface(other), m_factor(other.getScalingFactor()), m_offset(other.getScalingOffset())
{
}

CLinearScaling::CLinearScaling(CLinearScaling&& other)
    : CLinearScaling(static_cast<const CLinearScaling&>(other))
{
}

CLinearScaling& CLinearScaling::operator=(const CLinearScaling& other)
{
    IScalingInterface::operator=(other);
    store(other.getScalingFactor(), other.getScalingOffset());
    return *this;
}

CLinearScaling& CLinearScaling::operator=(CLinearScaling&& other)
{
    return *this = static_cast<const CLinearScaling&>(other);
}

CLinearScaling::~CLinearScaling() = default;

void CLinearScaling::store(double factor, double offset)
{
    m_factor.store(factor, std::memory_order_relaxed);
    m_offset.store(offset, std::memory_order_relaxed);
}

double CLinearScaling::getScaledValue(double raw) const
{
    return isActive() ? raw * getScalingFactor() + getScalingOffset() : raw;
}

double CLinearScaling::getUnscaledValue(double scaled) const
{
    return isActive() ? (scaled - getScalingOffset()) / getScalingFactor() : scaled;
}

void CLinearScaling::setScalingFactor(double factor)
{
    m_factor.store(factor, std::memory_order_relaxed);
    changedSignal()();
}

void CLinearScaling::setScalingOffset(double offset)
{
    m_offset.store(offset, std::memory_order_relaxed);
    changedSignal()();
}

void CLinearScaling::reset()
{
    store(1.0, 0.0);
}

void CLinearScaling::setupFromTwoPoints(const CPoint& p1, const CPoint& p2)
{
    const double dx = p2.x() - p1.x();
    const double factor = std::fabs(dx) <= 1e-12 ? 1.0 : (p2.y() - p1.y()) / dx;
    store(factor, p1.y() - factor * p1.x());
    changedSignal()();
}

void CLinearScaling::setProperties(const boost::property_tree::ptree& channel)
{
    IScalingInterface::setProperties(channel);

    const auto x1 = readNumber(channel, "Scaling.<xmlattr>.x1");
    const auto y1 = readNumber(channel, "Scaling.<xmlattr>.y1");
    const auto x2 = readNumber(channel, "Scaling.<xmlattr>.x2");
    const auto y2 = readNumber(channel, "Scaling.<xmlattr>.y2");
    if (x1 && y1 && x2 && y2) {
        setupFromTwoPoints(CPoint(*x1, *y1), CPoint(*x2, *y2));
        return;
    }

    const auto factor = readNumber(channel, "ScalingFactor");
    const auto offset = readNumber(channel, "ScalingOffset");
    if (factor && offset) {
        setScalingFactor(*factor);
        setScalingOffset(*offset);
        return;
    }

    // Each half emits, present or not: owners re-read the parameters anyway.
    if (const auto f = readNumber(channel, "Scaling.<xmlattr>.Factor"))
        m_factor.store(*f, std::memory_order_relaxed);
    changedSignal()();
    if (const auto o = readNumber(channel, "Scaling.<xmlattr>.Offset"))
        m_offset.store(*o, std::memory_order_relaxed);
    changedSignal()();
}

bool CLinearScaling::operator==(const CLinearScaling& other) const
{
    return isClose(getScalingFactor(), other.getScalingFactor()) &&
           isClose(getScalingOffset(), other.getScalingOffset());
}

} // namespace Orx
