// Base of the factories that build ILoopIn elements: the configuration names
// the factory, which builds the element from its configuration subtree.
#pragma once

#include "orlix/common/Factory.h"
#include "orlix/driver/local/orlix_local_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ILoopIn;

class ORLIX_LOCAL_EXPORT ILoopInFactory : public IFactory
{
public:
    ILoopInFactory();
    // Copies carry nothing and write no trace.
    ILoopInFactory(const ILoopInFactory& other);
    ILoopInFactory& operator=(const ILoopInFactory& other);
    ~ILoopInFactory() override;

protected:
    // The new element (the caller owns it), or null when none can be made.
    virtual ILoopIn* createObjectImpl(const boost::property_tree::ptree& properties) = 0;

public:
    // createObjectImpl's element; std::runtime_error "Could not create object
    // of type <type name>" (logged) instead of null. Whatever createObjectImpl
    // throws passes unchanged.
    virtual ILoopIn* createObject(const boost::property_tree::ptree& properties);
};

} // namespace Orx
