// Two pseudo-terminals joined back to back: whatever is written on the one's
// slave side is read on the other's, as on a null-modem cable. Programs that
// open a serial port by its path (a server and a client) can so talk to each
// other. A relay thread copies between the two master sides; both slave sides
// are held open raw, so a side that is closed and opened again loses nothing
// of the line and nothing is echoed before it is opened.
#pragma once

#include "tests/support/PseudoTerminal.h"

#include <string>
#include <thread>

namespace OrxTest {

class CJoinedPseudoTerminals
{
public:
    CJoinedPseudoTerminals();
    ~CJoinedPseudoTerminals();
    CJoinedPseudoTerminals(const CJoinedPseudoTerminals&) = delete;
    CJoinedPseudoTerminals& operator=(const CJoinedPseudoTerminals&) = delete;

    bool ok() const { return m_ok; }
    const std::string& firstPath() const { return m_first.slavePath(); }
    const std::string& secondPath() const { return m_second.slavePath(); }
    // Bytes sent on the second side, behind whatever was sent there before,
    // for the reader of the first side; false when they could not be written.
    bool sendFromSecond(const std::string& bytes);

private:
    void relay();

    PseudoTerminal m_first;
    PseudoTerminal m_second;
    int m_heldFirst = -1;
    int m_heldSecond = -1;
    int m_wake[2] = {-1, -1};
    bool m_ok = false;
    std::thread m_thread;
};

// Opens a pseudo-terminal's slave side raw and keeps it open; -1 on failure.
int holdSlaveOpen(const PseudoTerminal& pty);

} // namespace OrxTest
