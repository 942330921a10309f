// Driver of older IXXAT CAN interfaces through the VCI 2 library
// "libvci11un6.so"; the board is chosen through the registration library
// "libXat11reg.so". Both are loaded at run time.
#pragma once

#include "parlo/controller/CANController.h"

#include <memory>

namespace Zub {

class CVci2CanControllerPrivate;

class PARLO_EXPORT CVci2CanController : public IVciCanController
{
public:
    CVci2CanController();
    ~CVci2CanController() override;

    int writeMsg(const CCANMsg& msg) override;
    int readEvent(CCANMsg& msg, unsigned int* devErrData) override;
    void setBus(ICANBus* bus) override;
    void setAppData(void* data) override;
    void setInitMsgListener(IProgressMsgListener* listener) override;
    int open(eBaudRate rate) override;
    int close() override;
    eBaudRate getBaudRate() const override;
    int isHwAvailable() override;

    // Reference on the process-wide VCI 2 binding: 0, -785 not loadable,
    // -782 a function missing (the reference stays taken).
    static int loadLib();
    static int freeLib();

private:
    std::unique_ptr<CVci2CanControllerPrivate> d;
};

} // namespace Zub
