// What a CAN controller offers when it takes several frames in one call more
// cheaply than one writeMsg each: the simulated controller queues a whole
// burst on its bus under one lock.
#pragma once

#include <functional>

namespace Zub {

class CCANMsg;

class ICANBurstWriter
{
public:
    // Sends count frames in order. 0 when all were accepted, otherwise the
    // code writeMsg gives for the first that was not; written: how many
    // were. giveUp, when set, ends a wait for room early (written < count,
    // result 0).
    virtual int writeMsgs(const CCANMsg* msgs, unsigned int count, unsigned int& written,
                          const std::function<bool()>& giveUp) = 0;

protected:
    ~ICANBurstWriter() = default;
};

} // namespace Zub
