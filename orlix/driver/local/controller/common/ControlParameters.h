// A loop's parameter set: a vector of values addressed by position (clients
// write them by position), a name and a write-protection flag. Each loop
// derives its own set with named getters over the positions.
#pragma once

#include "orlix/driver/local/orlix_local_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>
#include <vector>

namespace Orx {

class ORLIX_LOCAL_EXPORT CControlParameters
{
public:
    CControlParameters();
    CControlParameters(const std::string& name, const std::vector<double>& values);
    // Reads "<xmlattr>.Name" (required) and "<xmlattr>.Protected" (a bool;
    // absent or unreadable makes the set immutable). The values stay empty:
    // each derived set reads its own keys.
    explicit CControlParameters(const boost::property_tree::ptree& properties);
    CControlParameters(const CControlParameters& other);
    CControlParameters& operator=(const CControlParameters& other);
    virtual ~CControlParameters();

    // What a disabled loop puts on its output.
    virtual double getDisabledU() const;

    const std::string& name() const;
    void setName(const std::string& name);
    const std::vector<double>& data() const;
    void setData(const std::vector<double>& values);
    // std::out_of_range when index is not a position of the value vector.
    void setValue(int index, double value);
    bool isImmutable() const;
    void setImmutable(bool immutable);
    // A name and at least one value other than 0.0.
    bool isValid() const;

protected:
    // The value at position; std::out_of_range past the end of the vector.
    double valueAt(std::size_t position) const;
    void setValueAt(std::size_t position, double value);

private:
    std::vector<double> m_values;
    std::string m_name;
    bool m_immutable = false;
};

} // namespace Orx
