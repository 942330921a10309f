// A valve switched through a list of named digital output channels, which
// may belong to one or to several devices: channel i is bit i of every
// position pattern. An optional feedback input tells when the valve has
// reached the position it was switched to; until then the valve is on the
// way (-1). Assembled in code; it reads no configuration.
#pragma once

#include "orlix/core/DeviceInterface.h"
#include "orlix/device/orlix_device_export.h"
#include "orlix/device/valve/IValve.h"
#include "zub/EventListener.h"

#include <cstdint>
#include <string>

namespace Orx {

class CDigitalInChannel;
class CDigitalOutChannel;
class CDigOutChannelsValvePrivate;

class ORLIX_DEVICE_EXPORT CDigOutChannelsValve : public IValve,
                                                 public IDeviceInterface,
                                                 public Zub::IEventListener
{
public:
    explicit CDigOutChannelsValve(const std::string& name);
    // Detaches the feedback channel first.
    ~CDigOutChannelsValve() override;

    // The next bit of the patterns; the valve does not own the channel.
    void addDigOutChannel(CDigitalOutChannel& channel);
    // The first occurrence; the channels after it move down one bit.
    void removeDigOutChannel(CDigitalOutChannel& channel);
    void addValvePosition(unsigned char bits);
    // A role outside "In" to "Open" throws std::out_of_range.
    void setNamedPositionIndex(eNamedValvePosition role, int position);
    // A channel of a simulated device is not attached: a simulated set-up
    // runs without feedback. The channel is detached when it is destroyed.
    void setPositioningFeedBackChannel(CDigitalInChannel& channel);
    void removePositioningFeedBackChannel();

    // Writes the pattern; every channel applies its own inversion. With
    // feedback the valve is on the way (-1) until the feedback reports it.
    void switchToPosition(int position) override;
    void toggle() override;
    int namedPositionIndex(eNamedValvePosition role) const override;
    int actualValvePosition() override;
    int numberOfValvePositions() const override;
    // Without feedback always; with it while the bus is connected and the
    // feedback input is on.
    bool isSwitchingPositionReached() const override;

    // The feedback channel's event: arrival takes the target position and
    // emits switchingPositionReached.
    void deviceEvent(int code) override;

    void setProperties(const boost::property_tree::ptree& properties) override;
    void connectToDevice() override;
    // The valve's own recursive lock.
    void lockDeviceAccess() const override;
    void unlockDeviceAccess() const override;
    std::uint32_t readLastDevErr() override;
    std::string getDevErrMsg(std::uint32_t code) const override;
    IObjectDictionaryInterface* getObjectDictionaryInterface() override;
    // The bus of the first channel's device; none without channels.
    std::shared_ptr<IBus> getBus() const override;

protected:
    CDigOutChannelsValve(const std::string& name, CDigOutChannelsValvePrivate* d);

    virtual void initializePositionCache();

    CDigOutChannelsValvePrivate* d_func();
    const CDigOutChannelsValvePrivate* d_func() const;

private:
    bool isBusConnected() const;
};

} // namespace Orx
