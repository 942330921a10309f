// A selector valve without hardware: the position is kept in memory and a
// switch takes effect at once. Stands in for "Orx::CViciValve" entries marked
// "Simulated" and can be configured as "Orx::CSimViciValve".
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/valve/IValve.h"

#include <cstdint>
#include <string>

namespace Orx {

class CSimViciValvePrivate;

class CSimViciValve : public IValve, public IDeviceInterface
{
public:
    explicit CSimViciValve(const std::string& name);
    ~CSimViciValve() override;

    // Stores position, without a range test.
    void switchToPosition(int position) override;
    // To (actual + 1) modulo the count.
    void toggle() override;
    int actualValvePosition() override;
    int numberOfValvePositions() const override;
    // Position 0; both arguments are ignored.
    void initializeHardware(int position, int method) override;

    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    // The valve and device keys, then "NumberOfPositions" (at least 1, else
    // CConfigurationException). The real valve's port keys are ignored.
    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    void disconnectFromDevice() override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;

private:
    CSimViciValvePrivate* d_func();
    const CSimViciValvePrivate* d_func() const;
};

} // namespace Orx
