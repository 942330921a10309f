/*
 * Plays one LSS slave, driven by the frames its bus delivers on 7E5h. processRxMsg records the
 * request and switches on its command byte: some commands only change the slave's state, others
 * are answered through answer() on 7E4h. Tests set the error code and the silence from outside, so
 * a mutex guards the state they share with the receiving side.
 */
#include "tests/support/parlo/TestLssSlave.h"

#include "parlo/bus/CANopenBus.h"

namespace ParloTest {

namespace {

unsigned int value32(const Zub::CCANMsg& msg)
{
    // Low byte first: bytes 1 to 4 of 91 01 00 00 give 00000191h.
    return unsigned(msg[1]) | unsigned(msg[2]) << 8 | unsigned(msg[3]) << 16 | unsigned(msg[4]) << 24;
}

} // namespace

CTestLssSlave::CTestLssSlave(Zub::CCANopenBus& bus, const unsigned int identity[4], unsigned char nodeId)
    : Zub::CCANListener(0x7E5, LSS), m_bus(bus), m_nodeId(nodeId)
{
    for (int i = 0; i < 4; ++i)
        m_identity[i] = identity[i];
    m_bus.addListener(*this);
}

CTestLssSlave::~CTestLssSlave()
{
    // Another listener may hold 7E5h by now; that one stays.
    if (m_bus.listener(0x7E5) == this)
        m_bus.removeListener(*this);
}

void CTestLssSlave::setAnswerError(unsigned char error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
}

void CTestLssSlave::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

bool CTestLssSlave::inConfiguration()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_configuration;
}

unsigned char CTestLssSlave::nodeId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nodeId;
}

std::vector<Zub::CCANMsg> CTestLssSlave::requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// With withValue the value fills bytes 1 to 4, low byte first, and b1 is ignored; without it value
// is ignored. processRxMsg releases m_mutex before it calls this, so the lock is not held while
// the frame goes out.
void CTestLssSlave::answer(unsigned char cs, unsigned char b1, unsigned int value, bool withValue)
{
    Zub::CCANMsg msg(0x7E4, 8);
    msg[0] = cs;
    if (withValue)
        for (unsigned char i = 0; i < 4; ++i)
            msg[1 + i] = static_cast<unsigned char>(value >> (8 * i));
    else
        msg[1] = b1;
    m_bus.writeMsg(msg);
}

void CTestLssSlave::processRxMsg(const Zub::CCANMsg& msg)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Recorded before it is judged, so requests that are ignored or left unanswered show up as
    // well.
    m_requests.push_back(msg);
    const unsigned char cs = msg[0];
    const bool silent = m_silent;
    const unsigned char error = m_error;
    switch (cs) {
    case 0x04:
        m_configuration = msg[1] == 1;
        return;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        // m_selected holds how many identity parts have matched in a row. 40h may start over at
        // any time, while 42h needs m_selected == 2: after 40h alone it is 1, so 42h resets it to
        // 0 and only a new 40h gets further.
        if (value32(msg) != m_identity[cs - 0x40] || (cs != 0x40 && m_selected != cs - 0x40)) {
            m_selected = 0;
            return;
        }
        m_selected = static_cast<unsigned char>(cs - 0x40 + 1);
        if (cs == 0x43) {
            m_configuration = true;
            lock.unlock();
            if (!silent)
                answer(0x44);
        }
        return;
    case 0x11:
    case 0x13:
    case 0x17:
        if (!m_configuration)
            return;
        // With an error set the old node id stays, and the answer carries the error.
        if (cs == 0x11 && error == 0)
            m_nodeId = msg[1];
        lock.unlock();
        if (!silent)
            answer(cs, error);
        return;
    case 0x46:
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4A:
        // 46h to 4Ah fill m_range[0] to m_range[4]; the sixth value comes with 4Bh, which makes
        // the comparison.
        m_range[cs - 0x46] = value32(msg);
        return;
    case 0x4B: {
        const unsigned int serial = m_identity[3];
        const unsigned int revision = m_identity[2];
        // The first two numbers must be equal, while revision and serial lie within inclusive
        // bounds: for serial bounds 10 and 20, both 10 and 20 match.
        const bool match = m_range[0] == m_identity[0] && m_range[1] == m_identity[1] && revision >= m_range[2] &&
                           revision <= m_range[3] && serial >= m_range[4] && serial <= value32(msg);
        lock.unlock();
        if (match && !silent)
            answer(0x4F);
        return;
    }
    case 0x4C:
        lock.unlock();
        // FFh marks a slave without a node id; one that has an id keeps quiet.
        if (m_nodeId == 0xFF && !silent)
            answer(0x50);
        return;
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
        if (!m_configuration)
            return;
        lock.unlock();
        // 5Ah to 5Dh read identity numbers 0 to 3, so 5Ch returns m_identity[2].
        if (!silent)
            answer(cs, 0, m_identity[cs - 0x5A], true);
        return;
    case 0x5E:
        if (!m_configuration)
            return;
        lock.unlock();
        if (!silent)
            answer(cs, m_nodeId);
        return;
    default:
        return;
    }
}

} // namespace ParloTest
