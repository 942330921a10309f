// A client's scaling stacked on the scaling a channel already has: the
// channel's scaling converts raw to device-scaled values, the user scaling
// on top converts those to user units. Switching it off leaves the device
// scaling in force.
#pragma once

#include "orlix/common/ScalingInterface.h"
#include "orlix/device/orlix_device_export.h"

#include <memory>

namespace Orx {

class IScalable;

class ORLIX_DEVICE_EXPORT CUserScaling : public IScalingInterface
{
public:
    // No device scaling; the user scaling is the identity.
    CUserScaling();
    CUserScaling(const CUserScaling&) = delete;
    CUserScaling& operator=(const CUserScaling&) = delete;
    ~CUserScaling() override;

    double getScaledValue(double raw) const override;
    double getUnscaledValue(double scaled) const override;
    // Switches the user layer only.
    void setActive(bool active) override;
    void setProperties(const boost::property_tree::ptree& properties) override;
    // Device-scaled to user units, and back.
    virtual double getUserScaledValue(double deviceScaled) const;
    virtual double getDeviceScaledValue(double userScaled) const;

    // Stacks this scaling on the channel's current scaling and hands itself to
    // the channel, which owns it from then on. When the channel's current
    // scaling is not its default, this object takes that scaling over, since
    // the channel would otherwise free it while it is still used here.
    void registerAt(IScalable* channel);
    // Takes ownership; null throws CNullPointerException.
    void setUserScaling(IScalingInterface* scaling);
    IScalingInterface* userScaling() const { return m_user.get(); }
    // Whether registerAt took the device scaling over.
    bool ownsDeviceScaling() const { return m_ownedDevice != nullptr; }
    // Hands a device scaling that this object owns to the caller (null when
    // it owns none); it stays this object's device scaling.
    IScalingInterface* releaseDeviceScaling() { return m_ownedDevice.release(); }
    IScalingInterface* deviceScaling() const { return m_device; }

private:
    IScalingInterface* m_device = nullptr;
    // Set only when registerAt took a channel's non-default scaling over.
    std::unique_ptr<IScalingInterface> m_ownedDevice;
    std::unique_ptr<IScalingInterface> m_user;
};

} // namespace Orx
