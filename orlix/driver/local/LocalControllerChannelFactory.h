// Builds a local controller channel from an entry of the channel list: the
// loop of its "ControlLoop" element with the input and output elements (or
// cascaded loops) named there, then the set-point range. Element types are
// looked up in the channel's element-factory registries.
#pragma once

#include "orlix/core/IIoChannelFactory.h"
#include "orlix/driver/local/orlix_local_export.h"

#include <memory>
#include <string>

namespace Orx {

class CLocalControllerChannel;
class IControlLoop;
class ILoopInInterface;
class ILoopOutInterface;

class ORLIX_LOCAL_EXPORT CLocalControllerChannelFactory : public IIoChannelFactory
{
public:
    CLocalControllerChannelFactory();
    ~CLocalControllerChannelFactory() override;
    std::string getTypeName() const override;

protected:
    // The missing-path error of the property tree for a required key, the
    // registries' error for an unknown type, and for an input or output that
    // names no object of the kind it drives a CConfigurationException
    // "Channel <name>: key <path of the key in the entry> names <object>, "
    // and why it does not do; nothing stays registered then.
    IIoChannelInterface* createObjectImpl(const boost::property_tree::ptree& properties) override;
    // The channel of this factory's class.
    virtual CLocalControllerChannel*
    createControlChannelObject(const std::string& name, std::shared_ptr<IControlLoop> loop) const;

private:
    // "Type", "Input", "InputSameAsOutput" (optional, false) and "Output".
    // With InputSameAsOutput the input element also serves as the output; an
    // input that cannot is refused with CConfigurationException.
    std::shared_ptr<IControlLoop> createControlLoop(const boost::property_tree::ptree& tree) const;
    // The in/out registry first, then the input registry.
    std::shared_ptr<ILoopInInterface>
    createControlLoopInput(const boost::property_tree::ptree& tree) const;
    // The in/out registry, the output registry, else a cascaded loop (so an
    // unknown type fails in the loop registry).
    std::shared_ptr<ILoopOutInterface>
    createControlLoopOutput(const boost::property_tree::ptree& tree) const;
};

} // namespace Orx
