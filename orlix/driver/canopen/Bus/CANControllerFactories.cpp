/*
 * Two factories that pair a type name with the CAN controller class it stands for, so a bus can
 * get its controller by configured text.
 */
#include "orlix/driver/canopen/Bus/CANControllerFactories.h"

#include "parlo/controller/ixxat_vci3/Vci3CanController.h"
#include "parlo/controller/systec_usbcan/SystecUsbCanController.h"

namespace Orx {

CVci3CANControllerFactory::~CVci3CANControllerFactory() = default;

std::string CVci3CANControllerFactory::getTypeName() const
{
    static const std::string name("Zub::CVci3CanController");
    return name;
}

Zub::ICANController* CVci3CANControllerFactory::createObjectImpl(const boost::property_tree::ptree&)
{
    // Each call makes a new controller, returned as a raw pointer the caller must own; the
    // configuration element is ignored.
    return new Zub::CVci3CanController();
}

CSystecUsbCanControllerFactory::~CSystecUsbCanControllerFactory() = default;

std::string CSystecUsbCanControllerFactory::getTypeName() const
{
    static const std::string name("Zub::CSystecUsbCanController");
    return name;
}

Zub::ICANController* CSystecUsbCanControllerFactory::createObjectImpl(const boost::property_tree::ptree&)
{
    return new Zub::CSystecUsbCanController();
}

} // namespace Orx
