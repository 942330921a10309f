// Expands a configuration template: copies a template property tree and
// replaces every $Name$ in the copy's values by the value of variable Name.
// Used for channel lists, where one template element yields a numbered series
// of channel configurations.
#pragma once

#include "orlix/common/orlix_common_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <string>

namespace Orx {

class CPropertyTreeVariableSetterPrivate;

class ORLIX_COMMON_EXPORT CPropertyTreeVariableSetter
{
public:
    CPropertyTreeVariableSetter();
    ~CPropertyTreeVariableSetter();
    CPropertyTreeVariableSetter(const CPropertyTreeVariableSetter&) = delete;
    CPropertyTreeVariableSetter& operator=(const CPropertyTreeVariableSetter&) = delete;

    // Kept by reference: the template must outlive every process() using it.
    void setTemplate(const boost::property_tree::ptree& templateTree);
    // Names are case-sensitive; a second call with a name replaces its value.
    void setVariable(const std::string& name, const std::string& value);
    void clearVariables();

    // Replaces the whole target by an expanded copy of the template. Without
    // a template the target stays as it is. The root's own value is copied
    // unexpanded; attribute values ("<xmlattr>") are expanded twice, so a
    // variable whose value names another variable resolves one level further
    // there than in element values.
    void process(boost::property_tree::ptree* target);
    void processTemplate(const boost::property_tree::ptree& templateTree,
                         boost::property_tree::ptree* target);

private:
    std::unique_ptr<CPropertyTreeVariableSetterPrivate> d;
};

} // namespace Orx
