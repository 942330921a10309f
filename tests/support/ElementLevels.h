// How many element levels a property tree read from XML holds: attributes,
// text and comments hang below their element as children of their own, and
// are no level.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <algorithm>

namespace OrxTest {

inline int elementLevels(const boost::property_tree::ptree& tree)
{
    int deepest = 0;
    for (const auto& child : tree) {
        if (child.first == "<xmlattr>" || child.first == "<xmltext>" ||
            child.first == "<xmlcomment>")
            continue;
        deepest = std::max(deepest, 1 + elementLevels(child.second));
    }
    return deepest;
}

} // namespace OrxTest
