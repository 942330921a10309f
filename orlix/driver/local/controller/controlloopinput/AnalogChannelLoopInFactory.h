// Builds CAnalogChannelLoopIn from an "Input" element; registered as
// "Orx::CAnalogChannelLoopIn".
#pragma once

#include "orlix/driver/local/controller/common/ILoopInFactory.h"

#include <string>

namespace Orx {

class ORLIX_LOCAL_EXPORT CAnalogChannelLoopInFactory : public ILoopInFactory
{
public:
    std::string getTypeName() const override;

protected:
    ILoopIn* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
