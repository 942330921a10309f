// Receiver of the progress and error texts that CAN drivers send while they
// start up and while devices are detected. The system only calls it.
#pragma once

namespace Zub {

class IProgressMsgListener
{
public:
    virtual ~IProgressMsgListener() = default;
    virtual void progressStarted() {}
    virtual void progressFinished() {}
    virtual void progressValue(int /*percent*/) {}
    virtual void progressMsg(const char* text) = 0;
    virtual void errorMsg(const char* text) = 0;
};

} // namespace Zub
