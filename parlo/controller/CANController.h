// The CAN interface driver abstraction of the CANopen stack: five operations
// each driver implements (open, close, bit rate, write, read), and what all
// drivers share: time-outs, device name, the set of identifiers opened in the
// hardware receive filter, self-reception, suspended reception, bit-rate
// change and creation by class name.
#pragma once

#include "parlo/common/CANopenData.h"
#include "parlo/parlo_export.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Zub {

class CCANMsg;
class ICANBus;
class IProgressMsgListener;
class ICANControllerPrivate;

class PARLO_EXPORT ICANController
{
public:
    ICANController();

    virtual int writeMsg(const CCANMsg& msg) = 0;
    // 0 with the frame filled in, -790 when nothing arrived within the read
    // time-out, another negative code for a data-link or hardware error.
    virtual int readEvent(CCANMsg& msg, unsigned int* devErrData) = 0;

protected:
    virtual int addDeviceRxFilterID(unsigned int canId);
    virtual int removeDeviceRxFilterID(unsigned int canId);

public:
    // Does not close the hardware: drivers close in their own destructors.
    virtual ~ICANController();
    virtual void setBus(ICANBus* bus);
    virtual int setTimeouts(unsigned int readMs, unsigned int writeMs);
    virtual int getTimeouts(unsigned int& readMs, unsigned int& writeMs);
    virtual int readCANEvent(CCANMsg& msg, unsigned int* devErrData);
    virtual void setAppData(void* data);
    virtual void setInitMsgListener(IProgressMsgListener* listener);
    virtual unsigned int getState() const;
    virtual int addRxFilter(unsigned int canId);
    virtual int removeRxFilter(unsigned int canId);
    virtual int setRxFilters(std::set<unsigned int> canIds);
    virtual int clearRxFilters();
    virtual int open(eBaudRate rate) = 0;
    virtual int close() = 0;
    virtual eBaudRate getBaudRate() const = 0;
    virtual int changeBaudRate(eBaudRate rate);
    virtual std::string getDeviceInfo() const;

    ICANController(const ICANController&) = delete;
    ICANController& operator=(const ICANController&) = delete;

    // A new, closed driver of that exact class name ("" gives the default
    // driver); null for a name no driver of this build has. The caller owns it.
    static ICANController* createController(const std::string& name);
    // The drivers a bus without a controller tries, in order.
    static void platformDefaultControllers(std::vector<std::string>& names);

    // writeMsg, plus a copy for self-reception when that mode is on and the
    // frame asks for it.
    int writeCANMessage(const CCANMsg& msg);
    // The same for count frames in order, in one call to a controller that
    // takes bursts (ICANBurstWriter), else one writeMsg each; stops at the
    // first failure, whose code it returns, or when giveUp holds. written:
    // how many frames were accepted.
    int writeCANMessages(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                         const std::function<bool()>& giveUp = std::function<bool()>());

    const std::string& deviceName() const;
    void setDeviceName(const std::string& name);
    void disableRx(bool disable);
    bool isRxDisabled() const;
    bool isOpen() const;
    // The identifiers opened in the hardware receive filter, ascending.
    const std::set<unsigned int>& rxFilterIds() const;
    bool isSelfReceptionEnabled() const;
    void enableSelfReception(bool on);

protected:
    void updateOpenState(bool open);
    ICANBus* bus() const;
    unsigned int readTimeout() const;
    unsigned int writeTimeout() const;
    void setState(unsigned int state);

private:
    std::unique_ptr<ICANControllerPrivate> d;
};

// Common base of the two VCI drivers.
class PARLO_EXPORT IVciCanController : public ICANController
{
public:
    ~IVciCanController() override;
    virtual int isHwAvailable() = 0;
};

} // namespace Zub
