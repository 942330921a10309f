// Driver of SYS TEC USB-CANmodul interfaces through "libUSBCAN64.so",
// loaded at run time. The library reports received frames through a
// callback on its own thread; readEvent sleeps until one is counted.
#pragma once

#include "parlo/controller/CANController.h"

#include <memory>

namespace Zub {

class CSystecUsbCanControllerPrivate;

class PARLO_EXPORT CSystecUsbCanController : public ICANController
{
public:
    CSystecUsbCanController();
    ~CSystecUsbCanController() override;

    int writeMsg(const CCANMsg& msg) override;
    int readEvent(CCANMsg& msg, unsigned int* devErrData) override;

protected:
    int addDeviceRxFilterID(unsigned int canId) override;
    int removeDeviceRxFilterID(unsigned int canId) override;

public:
    unsigned int getState() const override;
    int open(eBaudRate rate) override;
    int close() override;
    eBaudRate getBaudRate() const override;
    int changeBaudRate(eBaudRate rate) override;
    std::string getDeviceInfo() const override;

    // Reference on the process-wide library binding: 0, or -794 when the
    // library or one of its functions is missing (no reference kept then).
    static int loadLib();
    static int freeLib();
    static int mapResult(unsigned char result);
    static const char* resultName(unsigned char result);

private:
    std::unique_ptr<CSystecUsbCanControllerPrivate> d;
};

} // namespace Zub
