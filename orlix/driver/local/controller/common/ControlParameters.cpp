/*
 * Stores a loop's parameters as a plain vector plus a name and a protection flag. Constructors and
 * setData() fix the length of the vector; the positional setters replace values in place and
 * refuse a position outside it, so a set must be filled before it is written by position.
 */
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/local/controller/common/ControlParameters.h"

#include <stdexcept>

namespace Orx {

CControlParameters::CControlParameters() = default;

CControlParameters::CControlParameters(const std::string& name, const std::vector<double>& values)
    : m_values(values)
    , m_name(name)
{
}

// A missing name makes get() throw, so no unnamed set comes from a configuration. Unlike the other
// constructors, this one leaves the set protected unless told otherwise.
CControlParameters::CControlParameters(const boost::property_tree::ptree& properties)
    : m_name(properties.get<std::string>("<xmlattr>.Name"))
    , m_immutable(properties.get_optional<bool>("<xmlattr>.Protected").value_or(true))
{
}

CControlParameters::CControlParameters(const CControlParameters& other) = default;
CControlParameters& CControlParameters::operator=(const CControlParameters& other) = default;
CControlParameters::~CControlParameters() = default;

double CControlParameters::getDisabledU() const
{
    return 0.0;
}

const std::string& CControlParameters::name() const
{
    return m_name;
}

void CControlParameters::setName(const std::string& name)
{
    m_name = name;
}

const std::vector<double>& CControlParameters::data() const
{
    return m_values;
}

void CControlParameters::setData(const std::vector<double>& values)
{
    m_values = values;
}

void CControlParameters::setValue(int index, double value)
{
    // The controller C API passes positions straight from its clients.
    if (index < 0 || static_cast<std::size_t>(index) >= m_values.size())
        throw std::out_of_range("Parameter position " + std::to_string(index)
                                + " is outside the " + std::to_string(m_values.size())
                                + " values of the set");
    // The sign was tested before the cast, which would turn -1 into a huge position. With three
    // values, 0 to 2 arrive here.
    m_values[static_cast<std::size_t>(index)] = value;
}

bool CControlParameters::isImmutable() const
{
    return m_immutable;
}

void CControlParameters::setImmutable(bool immutable)
{
    m_immutable = immutable;
}

bool CControlParameters::isValid() const
{
    if (m_name.empty())
        return false;
    // One non-zero value is enough: {0, 0, 2.5} is valid, while {0, 0} and an empty vector are
    // not.
    for (double value : m_values) {
        if (value != 0.0)
            return true;
    }
    return false;
}

double CControlParameters::valueAt(std::size_t position) const
{
    return m_values.at(position);
}

void CControlParameters::setValueAt(std::size_t position, double value)
{
    m_values.at(position) = value;
}

} // namespace Orx
