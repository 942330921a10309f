/*
 * Keeps a process-wide map from port name to a weak reference on its open serial line, and carries
 * requests and answers over that line. acquire hands out shared pointers, so the holders alone
 * keep a line alive, and the destructor closes the channel. Two kinds of lock are used: one guards
 * the map while a port is looked up or opened, the other belongs to a line and keeps its exchanges
 * from mixing.
 */
#include "selector_valve_io/ViciLine.h"

#include "selector_valve_io/ViciValveInterface.h"

#include "rix/Rix.h"

#include <cstring>
#include <map>

namespace Orx {

namespace {

constexpr unsigned kBaudRate = 9600;
constexpr std::uint64_t kAnswerTimeoutMs = 1000;
// Longer answers are no answer of ours.
constexpr std::size_t kMaxAnswer = 64;

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, std::weak_ptr<CViciLine>>& openLines()
{
    static std::map<std::string, std::weak_ptr<CViciLine>> lines;
    return lines;
}

} // namespace

CViciLine::CViciLine(std::string port) : m_port(std::move(port)), m_record(new RixBusRecord)
{
    std::memset(m_record.get(), 0, sizeof(RixBusRecord));
}

CViciLine::~CViciLine()
{
    RixHwSerCloseChannel(m_record.get());
}

std::shared_ptr<CViciLine> CViciLine::acquire(const std::string& port, unsigned& error)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& lines = openLines();
    // An entry whose line is gone locks to null, and the port is opened again. operator[] also
    // adds an empty entry for a new port, which the failure branch erases.
    if (std::shared_ptr<CViciLine> line = lines[port].lock()) {
        error = CViciValveInterface::ERR_NONE;
        return line;
    }
    std::shared_ptr<CViciLine> line(new CViciLine(port));
    if (RixSerOpenChannel(line->m_record.get(), port.c_str(), kBaudRate) != 0) {
        lines.erase(port);
        error = CViciValveInterface::ERR_PORT_NOT_OPENED;
        return nullptr;
    }
    lines[port] = line;
    error = CViciValveInterface::ERR_NONE;
    return line;
}

unsigned CViciLine::exchange(const std::string& request, std::string& answer)
{
    std::lock_guard<std::mutex> lock(m_exchange);
    RixBusRecord* record = m_record.get();
    // A late answer to an earlier request, or a line the valve sent on its
    // own (a power-on text), must not be read as this request's answer.
    RixHwSerDiscardInput(record);
    const std::string line = request + '\r';
    if (RixHwBufWr(record, line.data(), static_cast<unsigned>(line.size())) != 0)
        return CViciValveInterface::ERR_WRITE;
    answer.clear();
    char c = 0;
    for (;;) {
        if (RixHwSerGetCharTimeout(record, &c, kAnswerTimeoutMs) != 0)
            return CViciValveInterface::ERR_NO_ANSWER;
        if (c == '\r')
            return CViciValveInterface::ERR_NONE;
        // Tested after the CR, so 64 characters followed by CR still pass, while a 65th character
        // ends the read.
        if (answer.size() >= kMaxAnswer)
            return CViciValveInterface::ERR_BAD_ANSWER;
        answer.push_back(c);
    }
}

} // namespace Orx
