/*
 * Plays the device side of a framed serial protocol on its own thread, one request at a time.
 * serve() waits for an opcode byte and hands it to serveRequest(), which takes the next scripted
 * step and either breaks off at the scripted point or completes the exchange. A full exchange
 * runs: opcode, "O", length and frame, "O" and a zero opcode, "O" from the client, reply with
 * checksum, last acknowledge. The test thread shares the table, script and request log with it
 * under m_mutex.
 */
#include "tests/support/serial/ScriptedRixResponder.h"

#include "parlo/objdic/SdoAbortCodes.h"
#include "tests/support/serial/JoinedPseudoTerminals.h"
#include "zub/Crc.h"

#include <chrono>

namespace OrxTest {

namespace {

// Bounds one whole readExactly() call, not each byte, since the deadline is set once at its start.
constexpr int ByteTimeoutMs = 5000;

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void putLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// CRC-16/XMODEM over the frame's words, each fed high byte first.
std::uint16_t frameCrc(std::uint8_t opcode, std::uint8_t length, const std::uint8_t* data, std::size_t bytes)
{
    std::vector<std::uint8_t> words{opcode, length};
    // Each pair is swapped, as words arrive low byte first: 00 10 on the line is fed as 10 00.
    // When the data includes its own checksum word, an intact frame gives 0.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        words.push_back(data[i + 1]);
        words.push_back(data[i]);
    }
    return Zub::simpleCRC16(words.data(), int(words.size()), 0x11021);
}

std::uint32_t key(std::uint16_t index, std::uint8_t subIndex)
{
    return std::uint32_t(index) << 8 | subIndex;
}

} // namespace

CScriptedRixResponder::CScriptedRixResponder()
{
    m_heldSlave = holdSlaveOpen(m_pty);
    if (m_heldSlave < 0)
        return;
    m_ok = true;
    m_thread = std::thread([this] { serve(); });
}

CScriptedRixResponder::~CScriptedRixResponder()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so that it cannot slip in between the test of the wait condition in
        // serveRequest() and the wait itself, where the notification would be lost.
        m_stop = true;
    }
    m_released.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_heldSlave >= 0)
        ::close(m_heldSlave);
}

void CScriptedRixResponder::setValue(std::uint16_t index, std::uint8_t subIndex, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values[key(index, subIndex)] = value;
}

std::uint32_t CScriptedRixResponder::value(std::uint16_t index, std::uint8_t subIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find(key(index, subIndex));
    // An object that is not in the table gives 0, the same as one that holds 0.
    return it == m_values.end() ? 0 : it->second;
}

void CScriptedRixResponder::script(const std::vector<SStep>& steps)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.insert(m_script.end(), steps.begin(), steps.end());
}

std::vector<CScriptedRixResponder::SRequest> CScriptedRixResponder::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool CScriptedRixResponder::holding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_holding;
}

void CScriptedRixResponder::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_releasedAll = true;
    }
    m_released.notify_all();
}

bool CScriptedRixResponder::readExactly(std::uint8_t* buffer, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ByteTimeoutMs);
    std::size_t got = 0;
    while (got < count && !m_stop) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{m_pty.masterFd(), POLLIN, 0};
        // Waits in slices of at most 50 ms, so that m_stop is noticed long before the deadline.
        if (::poll(&pfd, 1, int(left < 50 ? left : 50)) <= 0)
            continue;
        const ssize_t r = ::read(m_pty.masterFd(), buffer + got, count - got);
        if (r > 0)
            got += std::size_t(r);
    }
    return got == count;
}

void CScriptedRixResponder::sendByte(std::uint8_t byte)
{
    m_pty.send(std::string(1, char(byte)));
}

void CScriptedRixResponder::serve()
{
    while (!m_stop) {
        pollfd pfd{m_pty.masterFd(), POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        std::uint8_t first = 0;
        if (::read(m_pty.masterFd(), &first, 1) != 1)
            continue;
        // Bytes that are neither a line feed nor an opcode from 0x10 to 0x15 are dropped.
        if (first == 0x0A)
            ++m_lineFeeds;
        else if (first >= 0x10 && first <= 0x15)
            serveRequest(first);
    }
}

void CScriptedRixResponder::serveRequest(std::uint8_t opcode)
{
    SStep step{eStep::Answer};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_script.empty()) {
            step = m_script.front();
            // The step is used up as soon as the opcode arrives, even if the frame after it turns
            // out bad or never comes.
            m_script.pop_front();
        }
        // The address stays 0 until a frame with a good checksum has been read; only this thread
        // appends, so back() is still this request then.
        m_requests.push_back({opcode, 0, 0});
    }
    if (step.held) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_holding = true;
        // The wait gives up the mutex, so holding() and release() can be called meanwhile.
        // m_releasedAll is not reset, so later held steps pass straight through.
        m_released.wait(lock, [this] { return m_releasedAll || m_stop; });
        m_holding = false;
        if (m_stop)
            return;
    }
    if (step.step == eStep::Silence)
        return;
    if (step.step == eStep::NakOpcode) {
        sendByte('F');
        return;
    }
    sendByte('O');
    std::uint8_t length = 0;
    std::uint8_t frame[2 * 256 + 4];
    // The length counts the data words less one, and a checksum word follows: length 3 means 10
    // bytes, made of index, sub-index with one more byte, a 32-bit value and the checksum. The
    // largest length, 255, needs 514 bytes and fits the buffer.
    if (!readExactly(&length, 1) || !readExactly(frame, 2u * length + 4u))
        return;
    const std::size_t bytes = 2u * length + 4u;
    // NakFrame is decided only here, so that the frame has been read off the line and its bytes
    // are not taken for new opcodes.
    if (step.step == eStep::NakFrame || frameCrc(opcode, length, frame, bytes) != 0) {
        sendByte('F');
        return;
    }
    const std::uint16_t index = std::uint16_t(frame[0] | frame[1] << 8);
    const std::uint8_t subIndex = frame[2];
    std::uint8_t reply[8] = {};
    std::uint8_t replyLength = 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.back() = {opcode, index, subIndex};
        const auto it = m_values.find(key(index, subIndex));
        // The first cause wins: scripted abort, then an opcode other than read (0x10) or write
        // (0x11), then a missing object. The iterator is followed only while code is 0, so it
        // points to an entry then, and an aborted write leaves the table alone.
        std::uint32_t code = step.step == eStep::Abort ? step.abortCode : 0;
        if (code == 0 && opcode != 0x10 && opcode != 0x11)
            code = Zub::SDO_ABORT_UNSUPPORTED_ACCESS;
        if (code == 0 && it == m_values.end())
            code = Zub::SDO_ABORT_NO_OBJECT;
        if (code == 0 && opcode == 0x11)
            it->second = le32(frame + 4);
        putLe32(reply, code);
        if (opcode == 0x10) {
            putLe32(reply + 4, code == 0 ? it->second : 0);
            replyLength = 3;
        }
    }
    sendByte('O');
    sendByte(0x00);
    std::uint8_t ack = 0;
    if (!readExactly(&ack, 1) || ack != 'O')
        return;
    // Length 1 carries the code alone in 4 bytes; length 3, used for opcode 0x10, carries code and
    // value in 8.
    const std::size_t replyBytes = 2u * replyLength + 2u;
    const std::uint16_t crc = frameCrc(0x00, replyLength, reply, replyBytes);
    std::string out(1, char(replyLength));
    out.append(reinterpret_cast<const char*>(reply), replyBytes);
    // The checksum goes out low byte first like the other words, so the receiver can run the same
    // sum over it and expect 0.
    out.push_back(char(crc & 0xFF));
    out.push_back(char(crc >> 8));
    m_pty.send(out);
    // Takes the client's last acknowledge off the line; its value makes no difference, as the
    // exchange ends here.
    readExactly(&ack, 1);
}

} // namespace OrxTest
