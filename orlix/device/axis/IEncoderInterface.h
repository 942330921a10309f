// A named position encoder with a device, a position, a speed and a
// configured position offset that implementations add to the raw position.
#pragma once

#include "orlix/common/NameServer.h"
#include "orlix/device/orlix_device_export.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <string>

namespace Orx {

class IDeviceInterface;
class IEncoderInterfacePrivate;

class ORLIX_DEVICE_EXPORT IEncoderInterface
    : public CNameServerRegistrator<IEncoderInterface*, CNameServer<IEncoderInterface*>>
{
public:
    static CNameServer<IEncoderInterface*> NameServer;

    // Registers the encoder under name (a taken name throws
    // CConfigurationException) and takes ownership of d, which must not be null.
    IEncoderInterface(const std::string& name, IEncoderInterfacePrivate* d);
    IEncoderInterface(const IEncoderInterface&) = delete;
    IEncoderInterface& operator=(const IEncoderInterface&) = delete;
    ~IEncoderInterface() override;

    virtual IDeviceInterface* device() = 0;
    virtual double position() = 0;
    virtual double speed() = 0;
    // Reads "PositionOffset"; implementations call it after their device part.
    virtual void setProperties(const boost::property_tree::ptree& properties);

protected:
    IEncoderInterfacePrivate* d_func() { return d_ptr; }
    const IEncoderInterfacePrivate* d_func() const { return d_ptr; }

private:
    IEncoderInterfacePrivate* d_ptr;
};

} // namespace Orx
