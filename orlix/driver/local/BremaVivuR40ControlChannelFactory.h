// Builds CBremaVivuR40Controller channels from the channel list, as the
// local controller channel factory does; the environment then hands the
// entry to the channel's setProperties, which finds its enable line.
#pragma once

#include "orlix/driver/local/LocalControllerChannelFactory.h"

namespace Orx {

class ORLIX_LOCAL_EXPORT CBremaVivuR40ControlChannelFactory : public CLocalControllerChannelFactory
{
public:
    std::string getTypeName() const override;

protected:
    CLocalControllerChannel*
    createControlChannelObject(const std::string& name,
                               std::shared_ptr<IControlLoop> loop) const override;
};

} // namespace Orx
