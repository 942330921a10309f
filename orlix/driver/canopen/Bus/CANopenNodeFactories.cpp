// The node factories of the CANopen plug-in, one per stack node type, in
// the order of the registration record.
#include "orlix/common/FactoryRegistry.h"
#include "orlix/common/PropertyTree.h"
#include "orlix/driver/canopen/Bus/ICANopenDeviceFactory.h"
#include "orlix/driver/canopen/CANopenThrow_p.h"
#include "parlo/device/RemoteDevice.h"
#include "parlo/driver/ds301/KsVarioCtrl.h"
#include "parlo/driver/ds401/BeckhoffBK51xx.h"
#include "parlo/driver/ds401/SysTecIOX3_24DO.h"
#include "parlo/driver/ds401/VivuR40.h"
#include "parlo/driver/ds402/ElmoDrive.h"
#include "parlo/driver/ds402/Epos4Drive.h"
#include "parlo/driver/ds402/EposDrive.h"
#include "parlo/driver/ds402/SmcDrive.h"
#include "parlo/driver/ds402/TmcmTripleAxisStepperModule.h"
#include "parlo/driver/ds404/BeagleboneBlackController.h"
#include "parlo/driver/ds404/SysTecIOX4_8AI.h"
#include "parlo/driver/ds404/SysTecIOX5_8RTD.h"
#include "parlo/driver/ds404/SysTecIOX6_8AO.h"
#include "parlo/profiles/ds401/DS401GenericIoDevice.h"
#include "parlo/profiles/ds402/DriveDevice.h"
#include "parlo/profiles/ds406/EncoderDevice.h"
#include "parlo/profiles/ds434/SyringePumpDevice.h"
#include "parlo/profiles/ds434/SyringePumpDeviceV0.h"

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

// A KS Vario controller node with "NoOfChannels" (0 to 255) controller
// channels, read as a number: as one byte it would read one character.
class CKsVarioCtrlCANopenDeviceFactory : public ICANopenDeviceFactory
{
public:
    std::string getTypeName() const override { return "Zub::CKsVarioCtrl"; }

protected:
    Zub::CRemoteDevice* createObjectImpl(const boost::property_tree::ptree& element) override
    {
        const int channels = element.get<int>("NoOfChannels");
        if (channels < 0 || channels > 255)
            CANopenThrow::configuration("NoOfChannels " + std::to_string(channels) + " is outside 0 to 255");
        auto node = std::make_unique<Zub::CRemoteDevice>(static_cast<unsigned char>(nodeIdFromProperties(element)));
        new Zub::CKsVarioCtrl(node.get(), static_cast<unsigned char>(channels));
        return node.release();
    }
};

// The Trinamic module is itself the node and makes and keeps its three axes.
class CTmcmTripleAxisStepperModuleFactory : public ICANopenDeviceFactory
{
public:
    std::string getTypeName() const override { return "Zub::Trinamic::CTmcmTripleAxisStepperModule"; }
    bool nodeOwnsLogicalDevices() const override { return true; }

protected:
    Zub::CRemoteDevice* createObjectImpl(const boost::property_tree::ptree& element) override
    {
        return new Zub::Trinamic::CTmcmTripleAxisStepperModule(static_cast<unsigned char>(nodeIdFromProperties(element)));
    }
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
    registry->put(profileNode<Zub::CDS401GenericIoDevice>("Zub::CDS401GenericIoDevice"));
    registry->put(profileNode<Zub::CBeckhoffBK51xx>("Zub::CBeckhoffBK51xx"));
    registry->put(std::make_shared<CKsVarioCtrlCANopenDeviceFactory>());
    registry->put(profileNode<Zub::DS402::CDriveDevice>("Zub::DS402::CDriveDevice"));
    registry->put(profileNode<Zub::Epos::CEposDrive>("Zub::Epos::CEposDrive"));
    registry->put(profileNode<Zub::Epos4::CEpos4Drive>("Zub::Epos4::CEpos4Drive"));
    registry->put(profileNode<Zub::Nanotec::CSmcDrive>("Zub::Nanotec::CSmcDrive"));
    registry->put(profileNode<Zub::Elmo::CElmoDrive>("Zub::Elmo::CElmoDrive"));
    registry->put(std::make_shared<CTmcmTripleAxisStepperModuleFactory>());
    registry->put(profileNode<Zub::CSysTecIOX3_24DO>("Zub::CSysTecIOX3_24DO"));
    registry->put(profileNode<Zub::CSysTecIOX4_8AI>("Zub::CSysTecIOX4_8AI"));
    registry->put(profileNode<Zub::CSysTecIOX5_8RTD>("Zub::CSysTecIOX5_8RTD"));
    registry->put(profileNode<Zub::CSysTecIOX6_8AO>("Zub::CSysTecIOX6_8AO"));
    registry->put(profileNode<Zub::SysTec::CVivuR40>("Zub::SysTec::CVivuR40"));
    registry->put(profileNode<Zub::CBeagleboneBlackController>("Zub::CBeagleboneBlackController"));
    registry->put(profileNode<Zub::DS434Pump::CSyringePumpDevice>("Zub::DS434Pump::CSyringePumpDevice"));
    registry->put(profileNode<Zub::DS434Pump::CSyringePumpDeviceV0>("Zub::DS434Pump::CSyringePumpDeviceV0"));
    registry->put(profileNode<Zub::DS406::CEncoderDevice>("Zub::DS406::CEncoderDevice"));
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
