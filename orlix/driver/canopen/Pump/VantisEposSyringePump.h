// A syringe pump on a classic pump axis: the device layer's syringe pump on
// a drive, which takes the product type its axis read from the drive and
// offers the axis's I/O as its own.
//
// Devices connect in name order, so the pump may connect before its axis has
// read its configuration word; the pump therefore adopts the product type
// again once the environment has connected everything.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/device/pump/SyringePumpWithDrive.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

#include <boost/signals2/connection.hpp>

#include <string>

namespace Orx {

class ORLIX_CANOPEN_EXPORT CVantisEposSyringePump : public CSyringePumpWithDrive
{
public:
    CVantisEposSyringePump(IAxisInterface* drive, const std::string& name);
    ~CVantisEposSyringePump() override;

    // The syringe pump's connect, then the product-type rule.
    void connectToDevice() override;
    // The drive axis's own I/O; null when it has none.
    IDeviceIoInterface* ioInterface() override;

private:
    // The drive's product type, while the pump's own is undefined (255).
    void adoptDriveProductType();

    boost::signals2::scoped_connection m_environmentConnected;
};

// "Orx::CVantisEposSyringePump": the axis named by "DriveDevice", which must
// stand earlier in the device list.
class ORLIX_CANOPEN_EXPORT CVantisEposSyringePumpFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
