// The factories of the axis systems: each builds its system under the entry's
// device name; the system then reads its axes in setProperties. None has a
// simulated variant: a system behaves the same over simulated axes.
#pragma once

#include "orlix/core/IDeviceFactory.h"
#include "orlix/driver/canopen/orlix_canopen_export.h"

namespace Orx {

// "Orx::CMultiAxisSystem"
class ORLIX_CANOPEN_EXPORT CMultiAxisSystemFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

// "Orx::CGyrel"
class ORLIX_CANOPEN_EXPORT CGyrelFactory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

// "Orx::CGyrel360"
class ORLIX_CANOPEN_EXPORT CGyrel360Factory : public IDeviceFactory
{
public:
    std::string getTypeName() const override;

protected:
    IDeviceInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
};

} // namespace Orx
