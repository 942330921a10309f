// CiA 301 node-guarding master: a remote request every guard time, the toggle
// bit of the answers, and an error after more than life-time-factor requests
// in a row without an accepted answer. No part of the stack installs one; a
// caller may put it in place of a node's listener.
#pragma once

#include "parlo/guard/NodeGuardBase.h"

namespace Zub {

class PARLO_EXPORT CNodeGuard : public CNodeGuardBase
{
public:
    CNodeGuard(CRemoteNode* node, unsigned short guardTimeMs, unsigned char lifeTimeFactor);
    ~CNodeGuard() override;

    void processRxMsg(const CCANMsg& msg) override;
    // Arms the timer and sends the first request; with factor 0 does nothing.
    int start() override;
    bool processAlarm(CAlarmTimer* timer) override;
    int writeCfgToDev(ICfgWriter* writer, bool& changed) override;

    unsigned char openRequests();

    unsigned char m_nLifetimeFactor;

protected:
    void notifyNodeStateReceived(unsigned char state) override;

private:
    int sendRequest();

    unsigned char m_lastToggle = 0xFF;
    unsigned char m_openRequests = 0;
};

} // namespace Zub
