// Test-only CiA 305 LSS slave: a listener on 7E5h of a peer's bus answering
// on 7E4h, with an identity, a node id, and answers that can carry an error
// code or stay away. Records every request it receives.
#pragma once

#include "parlo/bus/CANListener.h"
#include "parlo/common/CANMsg.h"

#include <mutex>
#include <vector>

namespace Zub {
class CCANopenBus;
}

namespace ParloTest {

class CTestLssSlave : public Zub::CCANListener
{
public:
    // Files itself on the bus; the bus must outlive it.
    CTestLssSlave(Zub::CCANopenBus& bus, const unsigned int identity[4], unsigned char nodeId);
    ~CTestLssSlave() override;

    void processRxMsg(const Zub::CCANMsg& msg) override;

    // Error code (byte 1) of the next configure or store answers; 0 = success.
    void setAnswerError(unsigned char error);
    void setSilent(bool silent);
    bool inConfiguration();
    unsigned char nodeId();
    std::vector<Zub::CCANMsg> requests();

private:
    void answer(unsigned char cs, unsigned char b1 = 0, unsigned int value = 0, bool withValue = false);

    Zub::CCANopenBus& m_bus;
    unsigned int m_identity[4];
    unsigned char m_nodeId;
    std::mutex m_mutex;
    bool m_configuration = false;
    unsigned char m_selected = 0;
    unsigned int m_range[6] = {};
    unsigned char m_error = 0;
    bool m_silent = false;
    std::vector<Zub::CCANMsg> m_requests;
};

} // namespace ParloTest
