#include "orlix/common/PropertyTree.h"

template class boost::property_tree::basic_ptree<std::string, std::string>;
#define ORLIX_PROPERTY_TREE_INSTANCE(T) ORLIX_PROPERTY_TREE_MEMBERS(template, T)
ORLIX_PROPERTY_TREE_VALUE_TYPES(ORLIX_PROPERTY_TREE_INSTANCE)
