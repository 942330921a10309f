// The property tree of every configuration, with its common member functions
// compiled once, in this library: a source that includes this header instead
// of <boost/property_tree/ptree.hpp> calls them there instead of compiling
// them again (in a sanitizer build, most of a small source's object code).
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <string>

// Value types the SDK reads and writes with get, get_optional, get_value,
// put, add and put_value; other types are compiled where they are used.
#define ORLIX_PROPERTY_TREE_VALUE_TYPES(X) \
    X(std::string) \
    X(bool) \
    X(int) \
    X(unsigned int) \
    X(short) \
    X(unsigned short) \
    X(unsigned char) \
    X(long) \
    X(unsigned long) \
    X(long long) \
    X(unsigned long long) \
    X(float) \
    X(double)

// The member functions of the tree for value type T, with <prefix> before
// each (`extern template` here, `template` in the library).
#define ORLIX_PROPERTY_TREE_MEMBERS(prefix, T) \
    prefix T boost::property_tree::ptree::get<T>(const path_type&, const T&) const; \
    prefix boost::optional<T> boost::property_tree::ptree::get_optional<T>(const path_type&) const; \
    prefix T boost::property_tree::ptree::get_value<T>(const T&) const; \
    prefix boost::optional<T> boost::property_tree::ptree::get_value_optional<T>() const; \
    prefix boost::property_tree::ptree& boost::property_tree::ptree::put<T>(const path_type&, const T&); \
    prefix boost::property_tree::ptree& boost::property_tree::ptree::add<T>(const path_type&, const T&); \
    prefix void boost::property_tree::ptree::put_value<T>(const T&);

// The typed reads that throw when the text does not convert are our own: the
// error names the key (where there is one) and the text found,
// `Value "<text>" of <path> does not convert to <type>`, where the library
// would give only the compiler's code of the type. Still ptree_bad_data, with
// the text found as its data.
#define ORLIX_PROPERTY_TREE_CONVERSIONS(T) \
    template <> template <> T boost::property_tree::ptree::get<T>(const path_type&) const; \
    template <> template <> T boost::property_tree::ptree::get_value<T>() const;

ORLIX_PROPERTY_TREE_VALUE_TYPES(ORLIX_PROPERTY_TREE_CONVERSIONS)

extern template class boost::property_tree::basic_ptree<std::string, std::string>;
#define ORLIX_PROPERTY_TREE_EXTERN(T) ORLIX_PROPERTY_TREE_MEMBERS(extern template, T)
ORLIX_PROPERTY_TREE_VALUE_TYPES(ORLIX_PROPERTY_TREE_EXTERN)
#undef ORLIX_PROPERTY_TREE_EXTERN
