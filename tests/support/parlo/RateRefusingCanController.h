// A controller of the simulated CAN bus that does not open at the bit rates
// the test names, as an adapter refuses a rate it does not support (-792).
#pragma once

#include "parlo/controller/sim/SimCanController.h"
#include "zub/ErrorCodes.h"

#include <mutex>
#include <set>

namespace ParloTest {

class CRateRefusingCanController : public Zub::CSimCanController
{
public:
    explicit CRateRefusingCanController(Zub::CSimCanBus* bus) : Zub::CSimCanController(bus) {}

    void refuse(Zub::eBaudRate rate)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refused.insert(rate);
    }

    int open(Zub::eBaudRate rate) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_refused.count(rate) != 0)
                return -ZUB_ERR_CAN_BAUDRATE;
        }
        return Zub::CSimCanController::open(rate);
    }

private:
    std::mutex m_mutex;
    std::set<Zub::eBaudRate> m_refused;
};

} // namespace ParloTest
