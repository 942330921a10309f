/*
 * Holds the single compiled copy of the property tree members and the typed reads with readable
 * errors. Both reads, with and without a path, end in convertedValue, which returns the value or
 * throws.
 */
#include "orlix/common/PropertyTree.h"

#include <boost/property_tree/exceptions.hpp>

namespace {

template <class T> const char* valueTypeName();
#define ORLIX_PROPERTY_TREE_TYPE_NAME(T) \
    template <> const char* valueTypeName<T>() { return #T; }
// One specialisation per listed type; the stringized type, such as "unsigned int", ends the error
// text.
ORLIX_PROPERTY_TREE_VALUE_TYPES(ORLIX_PROPERTY_TREE_TYPE_NAME)
#undef ORLIX_PROPERTY_TREE_TYPE_NAME

// The text and the type the node's data should have converted to; the path
// when the read named one.
template <class T>
T convertedValue(const boost::property_tree::ptree& node, const std::string* path)
{
    // This form reports a failed conversion as an empty optional, leaving the error text to the
    // code below.
    if (const boost::optional<T> value = node.get_value_optional<T>())
        return *value;
    std::string text = "Value \"" + node.data() + "\"";
    if (path != nullptr)
        text += " of " + *path;
    text += std::string(" does not convert to ") + valueTypeName<T>();
    throw boost::property_tree::ptree_bad_data(text, node.data());
}

} // namespace

// A missing path already throws ptree_bad_path in get_child, so ptree_bad_data always means a
// value that was found but did not convert.
#define ORLIX_PROPERTY_TREE_CONVERSION(T) \
    template <> template <> T boost::property_tree::ptree::get<T>(const path_type& path) const \
    { \
        const std::string pathText = path.dump(); \
        return convertedValue<T>(get_child(path), &pathText); \
    } \
    template <> template <> T boost::property_tree::ptree::get_value<T>() const \
    { \
        return convertedValue<T>(*this, nullptr); \
    }
ORLIX_PROPERTY_TREE_VALUE_TYPES(ORLIX_PROPERTY_TREE_CONVERSION)

template class boost::property_tree::basic_ptree<std::string, std::string>;
// Instantiating the class does not instantiate its member templates, so they are listed per type.
#define ORLIX_PROPERTY_TREE_INSTANCE(T) ORLIX_PROPERTY_TREE_MEMBERS(template, T)
ORLIX_PROPERTY_TREE_VALUE_TYPES(ORLIX_PROPERTY_TREE_INSTANCE)
