// The CAN interfaces a CANopen bus element may name in its "CANController"
// element: IXXAT VCI 3 and SYS TEC USB-CANmodul. Neither reads the element;
// the caller takes the controller over.
#pragma once

#include "orlix/core/ICANControllerFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVci3CANControllerFactory : public ICANControllerFactory
{
public:
    ~CVci3CANControllerFactory() override;
    // "Zub::CVci3CanController".
    std::string getTypeName() const override;

protected:
    Zub::ICANController* createObjectImpl(const boost::property_tree::ptree& element) override;
};

class ORLIX_CANOPEN_EXPORT CSystecUsbCanControllerFactory : public ICANControllerFactory
{
public:
    ~CSystecUsbCanControllerFactory() override;
    // "Zub::CSystecUsbCanController".
    std::string getTypeName() const override;

protected:
    Zub::ICANController* createObjectImpl(const boost::property_tree::ptree& element) override;
};

} // namespace Orx
