// Placeholder controller of a serial CAN adapter: every operation succeeds
// and does nothing.
#pragma once

#include "parlo/controller/CANController.h"

namespace Zub {

class PARLO_EXPORT CRS232CanController : public ICANController
{
public:
    CRS232CanController();
    ~CRS232CanController() override;

    int writeMsg(const CCANMsg& msg) override;
    int readEvent(CCANMsg& msg, unsigned int* devErrData) override;
    int open(eBaudRate rate) override;
    int close() override;
    eBaudRate getBaudRate() const override;
};

} // namespace Zub
