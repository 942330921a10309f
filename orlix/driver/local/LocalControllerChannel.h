// A controller channel whose closed loop runs in software on this computer.
// It owns a control loop (with the loop's input and output elements and any
// loops cascaded behind it) and a timed loop processor whose one worker
// thread runs every loop of the channel at its sample time.
//
// The worker starts with the first enabling (connecting the environment does
// not start it), keeps running while the channel is disabled, and is stopped
// and joined by stop(), by the environment's aboutToDisconnect signal and by
// destruction. start(), stop(), setEnabled() and destruction of one channel
// are called by one thread at a time.
//
// Values are in user units through the channel's scaling and in loop units
// in the ...Unscaled operations; the set-point range is kept in loop units.
#pragma once

#include "orlix/device/io/IControllerChannel.h"
#include "orlix/driver/local/orlix_local_export.h"

#include <memory>
#include <string>

namespace Orx {

class CControlParameters;
class IControlLoop;
class IControlLoopElement;
class IControlLoopFactory;
class ILoopInFactory;
class ILoopInOutFactory;
class ILoopOutFactory;
class CLocalControllerChannelPrivate;
template <class T> class CFactoryRegistry;

class ORLIX_LOCAL_EXPORT CLocalControllerChannel
    : public IControllerChannel,
      public CNameServerRegistrator<CLocalControllerChannel*>
{
public:
    // Every live local controller channel of the process, by name.
    static CNameServer<CLocalControllerChannel*> NameServer;

    // Registers the channel in both name servers (a taken name throws
    // CConfigurationException and nothing stays registered) and adds the
    // loop and every loop cascaded behind it, as its output, to the
    // processor. Starts nothing. A null loop throws CNullPointerException.
    CLocalControllerChannel(const std::string& name, std::shared_ptr<IControlLoop> loop);
    // Stops the worker first.
    ~CLocalControllerChannel() override;

    // The loop's setpoint; not clamped.
    void writeSetPointUnscaled(double value) override;
    double getSetPoint() override;
    double readControlValue() override;
    void writeManualControlValue(double value) override;
    double readActualValueUnscaled() override;
    // Enabling starts the worker when it does not run; then the loop's
    // setEnabled. Disabling leaves the worker running.
    void setEnabled(bool enabled) override;
    void setManualMode(bool manual) override;
    // The worker runs and the loop is enabled.
    bool isControlLoopEnabled() override;
    virtual void writeManualControlValueUnscaled(double value);
    virtual double readControlValueUnscaled();

    // Initialises every element of the chain (the outer loop's input, output
    // and the loop itself, then the same for each cascaded loop) and starts
    // the worker; nothing when it runs. A loop of the chain without input or
    // output is refused with CConfigurationException naming the channel.
    void start();
    // Stops and joins the worker; nothing when it does not run. From the
    // worker itself the join fails.
    void stop();

    std::shared_ptr<IControlLoop> controlLoop() const;
    const CControlParameters& parameters() const;
    // The loop checks the kind of the set.
    void setParameters(const CControlParameters& parameters);

    // The element-factory registries the channel factories build from,
    // process-wide and filled with their default factories whenever found
    // empty.
    static CFactoryRegistry<IControlLoopFactory>& controlLoopFactories();
    static CFactoryRegistry<ILoopInFactory>& loopInFactories();
    static CFactoryRegistry<ILoopInOutFactory>& loopInOutFactories();
    static CFactoryRegistry<ILoopOutFactory>& loopOutFactories();

protected:
    // Derived channels pass their own private part.
    CLocalControllerChannel(std::unique_ptr<CLocalControllerChannelPrivate> d,
                            const std::string& name, std::shared_ptr<IControlLoop> loop);

    CLocalControllerChannelPrivate* d_func() { return d_ptr.get(); }

private:
    void addCascadedControlLoopToProcessor(std::shared_ptr<IControlLoopElement> element);

    std::unique_ptr<CLocalControllerChannelPrivate> d_ptr;
};

} // namespace Orx
