// Base of the factories that build loop processors.
#pragma once

#include "orlix/common/Factory.h"
#include "orlix/driver/local/orlix_local_export.h"

namespace Orx {

class ILoopProcessor;

class ORLIX_LOCAL_EXPORT ILoopProcessorFactory : public IFactory
{
public:
    ILoopProcessorFactory();
    // Copies carry nothing and write no trace.
    ILoopProcessorFactory(const ILoopProcessorFactory& other);
    ILoopProcessorFactory& operator=(const ILoopProcessorFactory& other);
    ~ILoopProcessorFactory() override;

protected:
    // The new processor (the caller owns it), or null when none can be made.
    virtual ILoopProcessor* createObjectImpl() = 0;

public:
    // createObjectImpl's processor; std::runtime_error "Could not create object
    // of type <type name>" (logged) instead of null. Whatever createObjectImpl
    // throws passes unchanged.
    virtual ILoopProcessor* createObject();
};

} // namespace Orx
