/*
 * Fills a copy of a template tree with variable values. process() copies the template into the
 * target, walk() visits the copy recursively, and expand() rewrites one text at a time. The
 * template and the variables stay set between runs, so a caller can change one variable and
 * process again for the next element.
 */
#include "orlix/common/PropertyTreeVariableSetter.h"

#include "orlix/common/Exceptions.h"
#include "orlix/common/PropertyTree.h"

#include <map>

namespace Orx {

class CPropertyTreeVariableSetterPrivate
{
public:
    void walk(boost::property_tree::ptree& node) const;
    std::string expand(const std::string& text) const;

    std::map<std::string, std::string> variables;
    // Not owned; null until setTemplate is called, which makes process() do nothing.
    const boost::property_tree::ptree* templateTree = nullptr;
};

void CPropertyTreeVariableSetterPrivate::walk(boost::property_tree::ptree& node) const
{
    // Attributes first; the loop below meets "<xmlattr>" again and expands
    // the attribute values a second time.
    if (auto attributes = node.get_child_optional("<xmlattr>"))
        walk(*attributes);

    // Only the data of the children changes; their keys are left alone, even if they contain a
    // reference.
    for (auto& child : node)
    {
        child.second.data() = expand(child.second.data());
        if (!child.second.empty())
            walk(child.second);
    }
}

std::string CPropertyTreeVariableSetterPrivate::expand(const std::string& input) const
{
    std::string text = input;
    std::string::size_type open = text.find('$');
    while (open != std::string::npos)
    {
        const std::string::size_type close = text.find('$', open + 1);
        // A sign without a partner is ordinary text and stays.
        if (close == std::string::npos)
            break;

        // With No = 3, "$$No$" keeps its first sign and becomes "$3".
        if (close == open + 1)
        {
            // "$$": the second sign may open a reference.
            open = close;
            continue;
        }

        // In "Ch$No$" open is 2 and close is 5, so the name is the two characters from 3; with No
        // = 3 the text becomes "Ch3".
        const auto it = variables.find(text.substr(open + 1, close - open - 1));
        if (it != variables.end())
        {
            text.replace(open, close - open + 1, it->second);
            // The inserted value is not scanned again.
            open = text.find('$', open + it->second.size());
        }
        else
        {
            // An unknown reference stays as written, and its closing sign cannot open another:
            // with only B known, "$A$B$" is unchanged.
            open = text.find('$', close + 1);
        }
    }
    return text;
}

CPropertyTreeVariableSetter::CPropertyTreeVariableSetter()
    : d(new CPropertyTreeVariableSetterPrivate())
{
}

CPropertyTreeVariableSetter::~CPropertyTreeVariableSetter() = default;

void CPropertyTreeVariableSetter::setTemplate(const boost::property_tree::ptree& templateTree)
{
    d->templateTree = &templateTree;
}

void CPropertyTreeVariableSetter::setVariable(const std::string& name, const std::string& value)
{
    d->variables[name] = value;
}

void CPropertyTreeVariableSetter::clearVariables()
{
    d->variables.clear();
}

void CPropertyTreeVariableSetter::process(boost::property_tree::ptree* target)
{
    // Tested before the target, so without a template even a null target is accepted.
    if (!d->templateTree)
        return;
    CNullPointerException::throwIfNull(target,
                                       "CPropertyTreeVariableSetter::process: target is null");
    // The copy goes through a temporary so that a target that is the
    // template itself is handled too.
    boost::property_tree::ptree copy(*d->templateTree);
    // The target's former content moves into the temporary and is released when this method
    // returns.
    target->swap(copy);
    d->walk(*target);
}

void CPropertyTreeVariableSetter::processTemplate(const boost::property_tree::ptree& templateTree,
                                                  boost::property_tree::ptree* target)
{
    // The template stays set afterwards, so a later process() uses it again.
    setTemplate(templateTree);
    process(target);
}

} // namespace Orx
