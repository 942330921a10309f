// A controller of the simulated CAN bus that loses or repeats frames it is
// given to send, as a disturbed cable would: the test decides frame by frame.
#pragma once

#include "parlo/common/CANMsg.h"
#include "parlo/controller/sim/SimCanController.h"

#include <functional>
#include <mutex>

namespace ParloTest {

class CLossyCanController : public Zub::CSimCanController
{
public:
    enum eFate { PASS, LOSE, REPEAT };
    // Decides over each frame written, with its running number (from 1).
    using Rule = std::function<eFate(const Zub::CCANMsg& frame, unsigned int number)>;

    explicit CLossyCanController(Zub::CSimCanBus* bus) : Zub::CSimCanController(bus) {}

    void setRule(Rule rule)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rule = std::move(rule);
        m_written = 0;
    }

    int writeMsg(const Zub::CCANMsg& msg) override
    {
        eFate fate = PASS;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_written;
            if (m_rule)
                fate = m_rule(msg, m_written);
        }
        if (fate == LOSE)
            return 0;
        const int result = Zub::CSimCanController::writeMsg(msg);
        if (fate == REPEAT && result == 0)
            return Zub::CSimCanController::writeMsg(msg);
        return result;
    }

    // A run of frames meets the same fate frame by frame.
    int writeMsgs(const Zub::CCANMsg* msgs, unsigned int count, unsigned int& written,
                  const std::function<bool()>& giveUp) override
    {
        for (written = 0; written < count && !(giveUp && giveUp()); ++written) {
            const int result = writeMsg(msgs[written]);
            if (result != 0)
                return result;
        }
        return 0;
    }

private:
    std::mutex m_mutex;
    Rule m_rule;
    unsigned int m_written = 0;
};

} // namespace ParloTest
