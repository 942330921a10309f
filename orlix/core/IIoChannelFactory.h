// Creates I/O channels of one type from a configuration entry.
// Concrete factories implement createObjectImpl; createObject hands back what
// it returns (null included), and the caller owns the product. The order of
// the virtual operations is shared by every driver library; do not reorder.
#pragma once

#include "orlix/common/Factory.h"
#include "orlix/core/IIoChannelInterface.h"
#include "orlix/core/orlix_core_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class ORLIX_CORE_EXPORT IIoChannelFactory : public IFactory
{
public:
    IIoChannelFactory();
    IIoChannelFactory(const IIoChannelFactory& other);
    IIoChannelFactory& operator=(const IIoChannelFactory& other);

    ~IIoChannelFactory() override;

protected:
    virtual IIoChannelInterface*
    createObjectImpl(const boost::property_tree::ptree& properties) = 0;

public:
    virtual IIoChannelInterface* createObject(const boost::property_tree::ptree& properties);

    // The channel name of a configuration entry: the "ChannelName" element if
    // present (even empty), otherwise the required "Name" attribute.
    static std::string channelNameFromProperties(const boost::property_tree::ptree& properties);
};

} // namespace Orx
