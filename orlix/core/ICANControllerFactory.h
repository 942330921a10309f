// Creates CAN controller drivers of one type from a configuration entry.
// Concrete factories implement createObjectImpl; createObject hands back what
// it returns (null included), and the caller owns the product. The order of
// the virtual operations is shared by every driver library; do not reorder.
#pragma once

#include "orlix/common/Factory.h"
#include "orlix/core/CANControllerFwd.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

namespace Orx {

class ORLIX_CORE_EXPORT ICANControllerFactory : public IFactory
{
public:
    ICANControllerFactory();
    ICANControllerFactory(const ICANControllerFactory& other);
    ICANControllerFactory& operator=(const ICANControllerFactory& other);

    ~ICANControllerFactory() override;

protected:
    virtual Zub::ICANController*
    createObjectImpl(const boost::property_tree::ptree& properties) = 0;

public:
    virtual Zub::ICANController* createObject(const boost::property_tree::ptree& properties);
};

} // namespace Orx
