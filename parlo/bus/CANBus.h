// The bus as CAN controllers and the NMT requests of remote nodes see it.
#pragma once

#include "parlo/parlo_export.h"

namespace Zub {

class CCANListener;
class CCANMsg;
class ICANController;

class PARLO_EXPORT ICANBus
{
public:
    virtual ~ICANBus();
    virtual void setController(ICANController* controller) = 0;
    virtual ICANController* CANController() const = 0;
    virtual int writeMsg(const CCANMsg& msg) = 0;
    virtual void notifyRecvMsg(const CCANMsg& msg) = 0;
    virtual CCANListener* addListener(CCANListener& listener) = 0;
    virtual void removeListener(CCANListener& listener) = 0;
    virtual void notifyDllEvent(unsigned int code) = 0;
    virtual void notifyErrEvent(int code) = 0;
};

} // namespace Zub
