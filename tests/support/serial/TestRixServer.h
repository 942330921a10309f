// Serial object-access servers that tests talk to. Their frame time-out is
// as long as the drivers' waits in the tests, so that a test process stalled
// for a few hundred milliseconds within one exchange keeps its frame; the
// stack's server keeps its own 200 ms. Such a server is stopped without
// waiting out that time-out.
#pragma once

#include "parlo/slave/RixServer.h"

#include <string>

namespace OrxTest {

constexpr unsigned short TestRixFrameTimeoutMs = 2000;

// The server sees a stop between two waits for a request, each as long as
// its frame time-out. A short one from now on, and an opcode sent behind
// what the peer sent last (send takes the bytes), which ends the wait under
// way and whose frame never comes, let it see the stop at once.
template <class Send>
void stopRixServerAtOnce(Zub::CRixServer& server, Send send)
{
    server.setFrameTimeoutMsecs(20);
    send(std::string(1, '\x10'));
    server.stopServerThread();
}

} // namespace OrxTest
