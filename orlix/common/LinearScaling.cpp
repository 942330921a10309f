/*
 * Converts raw values to scaled ones and back along a straight line, which can be set from
 * numbers, two points or a property tree. Factor and offset form one pair under m_lock:
 * conversions work on a copy from getScalingParameters, and changes after construction go through
 * store or replace. The changed signal is emitted only after the lock is released, because a slot
 * that reads the parameters back would otherwise deadlock on the non-recursive mutex.
 */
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

// The tolerance scales with the smaller magnitude, so 0 is close only to 0: for 0 and 1e-15 the
// test is 1e-3 <= 0, which fails. Not-a-number is close to nothing, itself included.
bool isClose(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

} // namespace

CLinearScaling::CLinearScaling(double factor, double offset) : m_parameters{factor, offset} {}

CLinearScaling::CLinearScaling(const CPoint& p1, const CPoint& p2) : m_parameters{1.0, 0.0}
{
    setupFromTwoPoints(p1, p2);
}

CLinearScaling::CLinearScaling(const CLinearScaling& other)
    : IScalingInterface(other), m_parameters(other.getScalingParameters())
{
}

// Delegates to the copy because a mutex cannot be moved; the source keeps its parameters.
CLinearScaling::CLinearScaling(CLinearScaling&& other)
    : CLinearScaling(static_cast<const CLinearScaling&>(other))
{
}

CLinearScaling& CLinearScaling::operator=(const CLinearScaling& other)
{
    IScalingInterface::operator=(other);
    // The pair is copied out before store takes this object's lock, so the two locks are never
    // held together. Self-assignment and crossed assignments in two threads therefore cannot
    // deadlock.
    const CParameters parameters = other.getScalingParameters();
    store(parameters.factor, parameters.offset);
    return *this;
}

CLinearScaling& CLinearScaling::operator=(CLinearScaling&& other)
{
    return *this = static_cast<const CLinearScaling&>(other);
}

CLinearScaling::~CLinearScaling() = default;

CLinearScaling::CParameters CLinearScaling::getScalingParameters() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_parameters;
}

void CLinearScaling::store(double factor, double offset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_parameters = CParameters{factor, offset};
}

// An absent half keeps its current value. Reading the pair and storing it back in two steps would
// lose a change another thread made to the other half in between.
void CLinearScaling::replace(const boost::optional<double>& factor,
                             const boost::optional<double>& offset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (factor)
        m_parameters.factor = *factor;
    if (offset)
        m_parameters.offset = *offset;
}

double CLinearScaling::getScaledValue(double raw) const
{
    if (!isActive())
        return raw;
    const CParameters line = getScalingParameters();
    return raw * line.factor + line.offset;
}

double CLinearScaling::getUnscaledValue(double scaled) const
{
    if (!isActive())
        return scaled;
    const CParameters line = getScalingParameters();
    return (scaled - line.offset) / line.factor;
}

void CLinearScaling::setScalingFactor(double factor)
{
    replace(factor, boost::none);
    changedSignal()();
}

void CLinearScaling::setScalingOffset(double offset)
{
    replace(boost::none, offset);
    changedSignal()();
}

void CLinearScaling::setScalingParameters(double factor, double offset)
{
    store(factor, offset);
    changedSignal()();
}

void CLinearScaling::reset()
{
    store(1.0, 0.0);
}

void CLinearScaling::setupFromTwoPoints(const CPoint& p1, const CPoint& p2)
{
    const double dx = p2.x() - p1.x();
    // The points (4, 0) and (20, 100) give the factor 100 / 16 = 6.25 and the offset 0 - 6.25 * 4
    // = -25, so raw 12 becomes 50.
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
    // All four coordinates must be readable; if one is not, the points are ignored and the next
    // form is tried.
    if (x1 && y1 && x2 && y2) {
        setupFromTwoPoints(CPoint(*x1, *y1), CPoint(*x2, *y2));
        return;
    }

    const auto factor = readNumber(channel, "ScalingFactor");
    const auto offset = readNumber(channel, "ScalingOffset");
    // Both halves are stored at once, so that no conversion meets the new
    // factor with the old offset; each half still emits, present or not.
    if (factor && offset) {
        store(*factor, *offset);
        changedSignal()();
        changedSignal()();
        return;
    }

    // Also reached when just one of the two elements was readable; that one is then ignored. A
    // missing attribute leaves its parameter as it was.
    replace(readNumber(channel, "Scaling.<xmlattr>.Factor"),
            readNumber(channel, "Scaling.<xmlattr>.Offset"));
    changedSignal()();
    changedSignal()();
}

bool CLinearScaling::operator==(const CLinearScaling& other) const
{
    const CParameters mine = getScalingParameters();
    const CParameters theirs = other.getScalingParameters();
    return isClose(mine.factor, theirs.factor) && isClose(mine.offset, theirs.offset);
}

} // namespace Orx
