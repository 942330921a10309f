/*
 * Turns calls for a valve into text requests on a shared serial line and checks the answers. The
 * public call validates its arguments, SState frames the command and strips the address from the
 * answer, and recordRequest stores the outcome per thread and, for failures, per object. open must
 * succeed before a request, since it stores the line that requests use. A process-wide registry
 * finds the interface for a port and owns the objects made without a parent.
 */
#include "selector_valve_io/ViciValveInterface.h"

#include "selector_valve_io/ViciLine.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Orx {

namespace {

// The interfaces the library made without a parent, and which interface
// serves which port. Whatever is left is deleted when the library unloads.
class CInterfaceRegistry
{
public:
    static CInterfaceRegistry& instance()
    {
        static CInterfaceRegistry registry;
        return registry;
    }

    ~CInterfaceRegistry()
    {
        // The set is moved out under the lock but deleted after its release, because each deleted
        // interface calls forget, which takes the same non-recursive mutex. m_unloading then makes
        // forget return early.
        std::set<CViciValveInterface*> owned;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_unloading = true;
            owned.swap(m_owned);
        }
        for (CViciValveInterface* interface : owned)
            delete interface;
    }

    void adopt(CViciValveInterface* interface)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_owned.insert(interface);
    }

    void forget(CViciValveInterface* interface)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unloading)
            return;
        // Interfaces with a parent come here too; they were never adopted, so this erase finds
        // nothing, but they may still be listed in m_ports.
        m_owned.erase(interface);
        for (auto it = m_ports.begin(); it != m_ports.end();) {
            if (it->second == interface)
                it = m_ports.erase(it);
            else
                ++it;
        }
    }

    // The first interface that opened port stays its answer.
    void opened(const std::string& port, CViciValveInterface* interface)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ports.emplace(port, interface);
    }

    CViciValveInterface* forPort(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_ports.find(port);
        return it == m_ports.end() ? nullptr : it->second;
    }

private:
    std::mutex m_mutex;
    bool m_unloading = false;
    std::set<CViciValveInterface*> m_owned;
    std::map<std::string, CViciValveInterface*> m_ports;
};

bool isAddress(int value)
{
    return value >= 1 && value <= 99;
}

// The outcome of each thread's last request and the object it went to:
// valves on one port share the object across threads, so by the time a
// caller looks, the object's error() may already be another valve's.
struct SLastRequest
{
    const CViciValveInterface* interface;
    unsigned error;
};
thread_local SLastRequest lastRequest = {nullptr, CViciValveInterface::ERR_NONE};

} // namespace

// openCount and line change together under mutex: line is set while the count is above 0. error is
// atomic because requests write it and error() reads it without that mutex.
struct CViciValveInterface::SState
{
    mutable std::mutex mutex;
    std::string port;
    int openCount = 0;
    std::shared_ptr<CViciLine> line;
    mutable std::atomic<unsigned> error{ERR_NONE};

    // Hands out a copy of the pointer so the mutex is not held during an exchange; the copy also
    // keeps the line open if another thread calls close meanwhile.
    std::shared_ptr<CViciLine> openLine() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return line;
    }

    // One request and its answer; the answer's text behind "@<index> ".
    unsigned request(int deviceIndex, const std::string& command, std::string& reply) const
    {
        const std::shared_ptr<CViciLine> open = openLine();
        if (!open)
            return ERR_NOT_OPEN;
        // The trailing space is part of the compared prefix: for index 1, "@1 " does not match an
        // answer starting "@12 ". For index 12, "@12 CP 3" leaves the reply "CP 3".
        const std::string address = "@" + std::to_string(deviceIndex) + " ";
        std::string answer;
        if (const unsigned failed = open->exchange(address + command, answer))
            return failed;
        if (answer.compare(0, address.size(), address) != 0)
            return ERR_BAD_ANSWER;
        reply = answer.substr(address.size());
        if (reply.compare(0, 3, "ER ") == 0)
            return ERR_REFUSED;
        return ERR_NONE;
    }

    // A command whose answer is "OK".
    unsigned command(int deviceIndex, const std::string& text) const
    {
        std::string reply;
        unsigned failed = request(deviceIndex, text, reply);
        if (failed == ERR_NONE && reply != "OK")
            failed = ERR_BAD_ANSWER;
        return failed;
    }
};

unsigned CViciValveInterface::recordRequest(unsigned code) const
{
    // A success replaces only the thread's record; the object's error keeps the last failure until
    // an open that acquires the line resets it.
    lastRequest = {this, code};
    if (code != ERR_NONE)
        m_state->error = code;
    return code;
}

unsigned CViciValveInterface::lastRequestError() const
{
    return lastRequest.interface == this ? lastRequest.error : ERR_NONE;
}

CViciValveInterface::CViciValveInterface(QObject* parent) : QObject(parent), m_state(new SState)
{
    if (parent == nullptr)
        CInterfaceRegistry::instance().adopt(this);
}

CViciValveInterface::~CViciValveInterface()
{
    CInterfaceRegistry::instance().forget(this);
}

CViciValveInterface* CViciValveInterface::interfaceForPort(const QString& port)
{
    return CInterfaceRegistry::instance().forPort(port.toStdString());
}

bool CViciValveInterface::open(QString port)
{
    const std::string name = port.toStdString();
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (name.empty()) {
        m_state->error = ERR_NO_PORT_NAME;
        return false;
    }
    if (m_state->openCount > 0) {
        if (name != m_state->port) {
            m_state->error = ERR_OTHER_PORT;
            return false;
        }
        ++m_state->openCount;
        return true;
    }
    unsigned failed = ERR_NONE;
    std::shared_ptr<CViciLine> line = CViciLine::acquire(name, failed);
    if (!line) {
        m_state->error = failed;
        return false;
    }
    m_state->line = std::move(line);
    m_state->port = name;
    m_state->openCount = 1;
    m_state->error = ERR_NONE;
    CInterfaceRegistry::instance().opened(name, this);
    return true;
}

void CViciValveInterface::close()
{
    // Declared before the lock, so it is destroyed after the mutex is released; if this was the
    // last holder, the port closes then without holding up isOpen or openLine.
    std::shared_ptr<CViciLine> released;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->openCount == 0)
        return;
    if (--m_state->openCount == 0)
        released.swap(m_state->line);
}

bool CViciValveInterface::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->openCount > 0;
}

unsigned CViciValveInterface::error() const
{
    return m_state->error;
}

int CViciValveInterface::currentPosition(int deviceIndex) const
{
    if (!isAddress(deviceIndex)) {
        recordRequest(ERR_BAD_ARGUMENT);
        return 0;
    }
    std::string reply;
    unsigned failed = m_state->request(deviceIndex, "CP", reply);
    int position = 0;
    if (failed == ERR_NONE) {
        try {
            std::size_t used = 0;
            if (reply.compare(0, 3, "CP ") == 0)
                position = std::stoi(reply.substr(3), &used);
            // used stays 0 without the "CP " prefix and is tested first, so size() - 3 is not
            // evaluated for a shorter reply. "CP 12" gives used 2 and 5 - 3 = 2, which passes; "CP
            // 12x" has a character left over and "CP 100" is out of range, so both fail.
            if (used == 0 || used != reply.size() - 3 || !isAddress(position))
                failed = ERR_BAD_ANSWER;
        } catch (const std::exception&) {
            // stoi throws when no number follows the prefix or when it overflows int.
            failed = ERR_BAD_ANSWER;
        }
    }
    return recordRequest(failed) == ERR_NONE ? position : 0;
}

void CViciValveInterface::switchToPosition(int position, int deviceIndex)
{
    if (!isAddress(position) || !isAddress(deviceIndex)) {
        recordRequest(ERR_BAD_ARGUMENT);
        return;
    }
    // Success means that the valve answered "OK"; the position is not read back here.
    recordRequest(m_state->command(deviceIndex, "GO " + std::to_string(position)));
}

void CViciValveInterface::moveToHome(int deviceIndex)
{
    if (!isAddress(deviceIndex)) {
        recordRequest(ERR_BAD_ARGUMENT);
        return;
    }
    recordRequest(m_state->command(deviceIndex, "HM"));
}

} // namespace Orx
