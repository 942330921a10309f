// Driver of IXXAT CAN interfaces through the VCI 3 library "libvcinpl.so",
// loaded at run time: opens one CAN channel of one device, sends and
// receives frames, keeps the hardware acceptance filter in step with the
// bus's listeners and reopens the channel when unplugged hardware returns.
#pragma once

#include "parlo/controller/CANController.h"

#include <memory>

namespace Zub {

class CVci3CanControllerPrivate;

class PARLO_EXPORT CVci3CanController : public IVciCanController
{
public:
    CVci3CanController();
    ~CVci3CanController() override;

    int writeMsg(const CCANMsg& msg) override;
    int readEvent(CCANMsg& msg, unsigned int* devErrData) override;

protected:
    int addDeviceRxFilterID(unsigned int canId) override;
    int removeDeviceRxFilterID(unsigned int canId) override;

public:
    void setAppData(void* data) override;
    void setInitMsgListener(IProgressMsgListener* listener) override;
    unsigned int getState() const override;
    int open(eBaudRate rate) override;
    int close() override;
    eBaudRate getBaudRate() const override;
    std::string getDeviceInfo() const override;
    int isHwAvailable() override;

    // Reference on the process-wide library binding: 0, -785 not loadable,
    // -782 a function missing.
    static int loadLib();
    static int freeLib();
    // The library's result as an SDK code.
    static int mapResult(unsigned int vciResult);

private:
    std::unique_ptr<CVci3CanControllerPrivate> d;
};

} // namespace Zub
