#include "orlix/common/LinearScaling.h"

#include <boost/optional.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cmath>

namespace Orx {

namespace {

// A number is present when its path exists and its whole text (blanks around
// it allowed) reads as a decimal number.
boost::optional<double> readNumber(const boost::property_tree::ptree& tree, const char* path)
{
    return tree.get_optional<double>(path);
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
    : IScalingInterface(other), m_factor(other.m_factor), m_offset(other.m_offset)
{
}

CLinearScaling::CLinearScaling(CLinearScaling&& other)
    : IScalingInterface(other), m_factor(other.m_factor), m_offset(other.m_offset)
{
}

CLinearScaling& CLinearScaling::operator=(const CLinearScaling& other)
{
    IScalingInterface::operator=(other);
    m_factor = other.m_factor;
    m_offset = other.m_offset;
    return *this;
}

CLinearScaling& CLinearScaling::operator=(CLinearScaling&& other)
{
    return *this = static_cast<const CLinearScaling&>(other);
}

CLinearScaling::~CLinearScaling() = default;

double CLinearScaling::getScaledValue(double raw) const
{
    return isActive() ? raw * m_factor + m_offset : raw;
}

double CLinearScaling::getUnscaledValue(double scaled) const
{
    return isActive() ? (scaled - m_offset) / m_factor : scaled;
}

void CLinearScaling::setScalingFactor(double factor)
{
    m_factor = factor;
    changedSignal()();
}

void CLinearScaling::setScalingOffset(double offset)
{
    m_offset = offset;
    changedSignal()();
}

void CLinearScaling::reset()
{
    m_factor = 1.0;
    m_offset = 0.0;
}

void CLinearScaling::setupFromTwoPoints(const CPoint& p1, const CPoint& p2)
{
    const double dx = p2.x() - p1.x();
    m_factor = std::fabs(dx) <= 1e-12 ? 1.0 : (p2.y() - p1.y()) / dx;
    m_offset = p1.y() - m_factor * p1.x();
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
        m_factor = *f;
    changedSignal()();
    if (const auto o = readNumber(channel, "Scaling.<xmlattr>.Offset"))
        m_offset = *o;
    changedSignal()();
}

bool CLinearScaling::operator==(const CLinearScaling& other) const
{
    return isClose(m_factor, other.m_factor) && isClose(m_offset, other.m_offset);
}

} // namespace Orx
