// The node factories of the CANopen plug-in, one per stack node type, in
// the order of the registration record.
#include "orlix/common/FactoryRegistry.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "parlo/device/RemoteDevice.h"

#include <boost/property_tree/ptree.hpp>

#include <memory>
#include <string>

namespace Orx {

namespace {

// A node with one logical device (index 0) of the profile class TProfile,
// made as TProfile(node).
template <class TProfile>
class CProfileNodeFactory : public ICANopenDeviceFactory
{
public:
    explicit CProfileNodeFactory(const char* typeName) : m_typeName(typeName) {}
    std::string getTypeName() const override { return m_typeName; }

protected:
    Zub::CRemoteDevice* createObjectImpl(const boost::property_tree::ptree& element) override
    {
        auto node = std::make_unique<Zub::CRemoteDevice>(static_cast<unsigned char>(nodeIdFromProperties(element)));
        // The profile enters itself into the node's list; the bus that asked
        // for the node deletes both.
        new TProfile(node.get());
        return node.release();
    }

private:
    const char* m_typeName;
};

template <class TProfile>
std::shared_ptr<ICANopenDeviceFactory> profileNode(const char* typeName)
{
    return std::make_shared<CProfileNodeFactory<TProfile>>(typeName);
}

std::shared_ptr<CFactoryRegistry<ICANopenDeviceFactory>> makeRegistry()
{
    auto registry = std::make_shared<CFactoryRegistry<ICANopenDeviceFactory>>();
    // One row per node type, in this order; each put logs its registration.
    return registry;
}

} // namespace

CFactoryRegistry<ICANopenDeviceFactory>& canopenNodeFactoryRegistry()
{
    // Made and filled once, whichever thread asks first.
    static const std::shared_ptr<CFactoryRegistry<ICANopenDeviceFactory>> registry = makeRegistry();
    return *registry;
}

} // namespace Orx
