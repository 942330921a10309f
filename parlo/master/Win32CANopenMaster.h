// A master node on a given CAN controller, or, without one, on the first
// platform default controller that opens when the master connects.
#pragma once

#include "parlo/master/CANopenMaster.h"

namespace Zub {

class PARLO_EXPORT CWin32CANopenMaster : public CCANopenMaster
{
public:
    // The master takes the controller and deletes it with itself.
    explicit CWin32CANopenMaster(ICANController* controller = nullptr);
    ~CWin32CANopenMaster() override;

    int connect(eBaudRate rate, bool preOperational) override;
};

} // namespace Zub
